# Runs the built voridngword on the committed fixture in data/ and compares
# its standard output and its three files byte for byte with the expected ones;
# then a dry run with look-alike words and its table of counts.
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

# The same passes and one more that only look-alike reading matches (2OCHARS
# deletes 20CHARS...), as a dry run: the table is written, NEW-PW is not.
execute_process(
  COMMAND ${EMULATOR} "${EXE}" -w "${DATA}/words.txt" "${DATA}/passwords.txt" -e "LINE?" -e ar
          --look-alike -e "2OCHARS\nQWERTY" --dry-run --stats "${WORK}/stats.txt"
          --new-pw "${WORK}/dry_new_pw.txt"
  RESULT_VARIABLE rc
  OUTPUT_FILE "${WORK}/dry_stdout.txt"
  ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "voridngword --dry-run exited with ${rc}: ${err}")
endif()
if(NOT err MATCHES "warning: pass 4 \\(-e\\), line 1: NG word \"2OCHARS\" alone deletes 1 of the 6")
  message(FATAL_ERROR "voridngword --dry-run did not warn as expected: ${err}")
endif()
if(EXISTS "${WORK}/dry_new_pw.txt")
  message(FATAL_ERROR "voridngword --dry-run wrote the NEW-PW file")
endif()

if(EMULATOR)
  foreach(name stdout dry_stdout)
    file(READ "${WORK}/${name}.txt" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    file(WRITE "${WORK}/${name}.txt" "${text}")
  endforeach()
endif()

set(failed "")
foreach(name new_pw hazure nglog stdout stats dry_stdout)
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
