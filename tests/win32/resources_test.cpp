// The resources inside the built voridNGwordGUI.exe: version block, manifest
// and icon group, read back with the resource functions.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "resource.h"

namespace vng_test {
namespace {

// The exe's path as the build wrote it; a Unix path is reached through
// Wine's Z: drive.
std::wstring GuiExePath() {
  // A relative or drive path is returned as it is; "/out/a.exe" becomes "\out\a.exe" and then
  // "Z:\out\a.exe".
  std::wstring path;
  // Each byte is widened on its own with no code page, so this holds for ASCII paths.
  for (const char* p = VNG_GUI_EXE; *p; ++p) path.push_back(static_cast<wchar_t>(*p));
  if (!path.empty() && path[0] == L'/') {
    for (auto& c : path) {
      if (c == L'/') c = L'\\';
    }
    path = L"Z:" + path;
  }
  return path;
}

// Fixture that maps the exe before each test and unmaps it after. Resource() hands out copies, so
// a test's bytes don't depend on the mapping.
class GuiExe : public testing::Test {
 protected:
  void SetUp() override {
    // Loaded as data, the exe's entry point doesn't run and its imports aren't resolved; only its
    // resources can be read.
    module_ = LoadLibraryExW(GuiExePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    // A fatal failure here skips the test body but not TearDown, which is why that one checks for
    // null.
    ASSERT_NE(module_, nullptr) << testing::PrintToString(GuiExePath());
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  // The resource's bytes, under the given language.
  std::string Resource(LPCWSTR type, LPCWSTR name, WORD language) const {
    HRSRC res = FindResourceExW(module_, type, name, language);
    // A missing resource comes back as an empty string, so the tests check empty() before they
    // parse.
    if (!res) return {};
    // LockResource gives a pointer into the mapped module; there is nothing to free, but it dies
    // with the module.
    const char* data = static_cast<const char*>(LockResource(LoadResource(module_, res)));
    return std::string(data, SizeofResource(module_, res));
  }
  HMODULE module_ = nullptr;
};

// Primary language 0x11 with sublanguage 1 shifted left by 10 gives 0x0411.
const WORD kJapanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);

TEST_F(GuiExe, VersionBlockIsJapaneseUnicodeWithTheProgramsStrings) {
  std::string block = Resource(MAKEINTRESOURCEW(16) /* RT_VERSION */, MAKEINTRESOURCEW(1), kJapanese);
  ASSERT_FALSE(block.empty()) << "version block under 0x0411";

  // VerQueryValueW returns pointers into block, so block must outlive all the values read below.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &size));
  // Four bytes are exactly one pair of language and code page.
  ASSERT_EQ(size, 4u);
  EXPECT_EQ(translation[0], 0x0411);
  EXPECT_EQ(translation[1], 1200) << "Unicode string table";

  struct Entry {
    const wchar_t* key;
    const wchar_t* value;
  };
  const Entry entries[] = {
      {L"FileDescription", L"voridNGwordGUI MFC \xFF71\xFF8C\xFF9F\xFF98\xFF79\xFF70\xFF7C\xFF6E\xFF9D"},
      {L"FileVersion", L"1, 0, 0, 1"},
      {L"InternalName", L"voridNGwordGUI"},
      {L"OriginalFilename", L"voridNGwordGUI.EXE"},
      {L"ProductName", L"voridNGwordGUI \xFF71\xFF8C\xFF9F\xFF98\xFF79\xFF70\xFF7C\xFF6E\xFF9D"},
      {L"ProductVersion", L"1, 0, 0, 1"},
  };
  for (const Entry& e : entries) {
    wchar_t* value = nullptr;
    // The table's key is that pair in hex: language 0x0411 and code page 1200, which is 0x04b0.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\041104b0\\") + e.key;
    // Fatal, because value would still be null in the comparison below.
    ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &size)) << e.key;
    EXPECT_EQ(std::wstring(value), e.value) << e.key;
  }
  // Only the presence of this string is checked; its text is not compared.
  wchar_t* legal = nullptr;
  EXPECT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\041104b0\\LegalCopyright",
                             reinterpret_cast<void**>(&legal), &size));
}

TEST_F(GuiExe, ManifestAsksForInvokerRightsAndDpiAwareness) {
  const std::string manifest = Resource(MAKEINTRESOURCEW(24) /* RT_MANIFEST */, MAKEINTRESOURCEW(1),
                                        MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  ASSERT_FALSE(manifest.empty());
  // These are plain byte searches, so quoting and spacing in the manifest must match exactly.
  EXPECT_NE(manifest.find(R"(level="asInvoker")"), std::string::npos);
  EXPECT_NE(manifest.find(R"(uiAccess="false")"), std::string::npos);
  EXPECT_NE(manifest.find(">true</dpiAware>"), std::string::npos);
  EXPECT_EQ(manifest.find("dependentAssembly"), std::string::npos) << "names no other assembly";
}

TEST_F(GuiExe, IconGroupHoldsA32AndA16PixelImageOfSixteenColours) {
#pragma pack(push, 2)
  // Packed to 2, an entry takes 4 + 4 + 4 + 2 = 14 bytes. Default packing would pad it to 16 and
  // misplace the second entry.
  struct GroupEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
  };
#pragma pack(pop)
  const std::string group = Resource(MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, MAKEINTRESOURCEW(IDI_MAIN_ICON), kJapanese);
  // The 6-byte header and two 14-byte entries need 34 bytes, checked before the casts read them.
  ASSERT_GE(group.size(), 6u + 2 * sizeof(GroupEntry));
  // The header is three words, and the image count is the last, at offset 4.
  const WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
  ASSERT_EQ(count, 2);
  const auto* entries = reinterpret_cast<const GroupEntry*>(group.data() + 6);
  const int sizes[] = {32, 16};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(entries[i].width, sizes[i]);
    EXPECT_EQ(entries[i].height, sizes[i]);
    EXPECT_EQ(entries[i].colours, 16);
    EXPECT_EQ(entries[i].bitCount, 4);
    // An entry only describes its image; the pixels are in a separate icon resource named by the
    // entry's id.
    EXPECT_FALSE(Resource(MAKEINTRESOURCEW(3) /* RT_ICON */, MAKEINTRESOURCEW(entries[i].id), kJapanese).empty());
  }
  // The dialog template is there too, under Japanese.
  EXPECT_FALSE(Resource(MAKEINTRESOURCEW(5) /* RT_DIALOG */, MAKEINTRESOURCEW(IDD_MAIN_DIALOG), kJapanese).empty());
}

}  // namespace
}  // namespace vng_test
