# Runs the built voridngword on the committed fixture in data/ and compares
# its standard output and its three files byte for byte with the expected ones.
# -D EXE=<voridngword> -D DATA=<data folder> -D WORK=<scratch folder>
# [-D EMULATOR=<wine>]: a Windows exe, whose standard output has CR LF ends.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# Pass 1 from a CR LF file (an ｺ word among them), pass 2 inline, pass 3 repeats
# a word of pass 1 and deletes nothing more; options before and after the file.
execute_process(
  COMMAND ${EMULATOR} "${EXE}" -w "${DATA}/words.txt" "${DATA}/passwords.txt" -e "LINE?" -e ar
          --new-pw "${WORK}/new_pw.txt" --hazure "${WORK}/hazure.txt" --nglog "${WORK}/nglog.txt"
  RESULT_VARIABLE rc
  OUTPUT_FILE "${WORK}/stdout.txt"
  ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "voridngword exited with ${rc}: ${err}")
endif()
if(NOT err STREQUAL "")
  message(FATAL_ERROR "voridngword wrote to standard error: ${err}")
endif()

if(EMULATOR)
  file(READ "${WORK}/stdout.txt" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  file(WRITE "${WORK}/stdout.txt" "${text}")
endif()

set(failed "")
foreach(name new_pw hazure nglog stdout)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/${name}.txt" "${DATA}/expected_${name}.txt"
    RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    list(APPEND failed ${name})
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "differs from the expected file: ${failed} (outputs kept in ${WORK})")
endif()
