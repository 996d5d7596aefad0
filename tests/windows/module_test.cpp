// The built Windows modules as Windows sees them: sqlgate.dll's exports by
// name and ordinal and its imports of the host runtime by ordinal, nfolio.dll's
// services by ordinal only, and the driver's string table and login dialog
// read through the system's resource functions.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "nfolio/host.h"
#include "nfolio/services.h"

namespace {

// Checks the built DLLs in two ways: by asking Windows for exports, resources and version data,
// and by walking the headers of the loaded images directly. The constant tables hold the expected
// values and are used from both sides, so the host service list limits what the driver may import
// and also states what the runtime must export. Headers, Directory and At turn offsets in a loaded
// module into pointers, and ExportsOf and ImportsOf build their sets on them. The fixture loads
// the driver for each test, and TemplateReader steps through the dialog template strictly in
// order.
constexpr WORD kEnglishUnitedStates = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

struct Export {
    const char* name;
    WORD ordinal;
};
// A new entry point also needs the address count in the export test raised, since that is compared
// with a literal 8.
constexpr Export kDriverExports[] = {{"DALInit", 1},   {"DALTerm", 2},       {"DALOpen", 3},
                                     {"DALClose", 4},  {"DALSetContext", 5}, {"DALPerform", 6},
                                     {"UserIdDlg", 7}, {"DALCallBack", 8}};

struct Service {
    const char* name;
    WORD ordinal;
};
// The driver may import a subset of these ordinals, but the runtime must export every one.
constexpr Service kHostServices[] = {
    {"HostMemAlloc", 140},      {"HostMemFree", 143},        {"HostMemLock", 182},
    {"HostMemUnlock", 183},     {"HostTextAppend", 197},     {"HostTextCopy", 199},
    {"HostMemCopy", 200},       {"HostTextLength", 203},     {"HostTextToNumber", 206},
    {"HostTextToTime", 223},    {"HostTimeToParts", 230},    {"HostFormat", 236},
    {"HostUnloadLibrary", 358}, {"HostLoadLibrary", 376},    {"HostTranslate", 391},
    {"HostGetRoutine", 393},    {"HostSetEnvironment", 401}, {"HostEnvironmentInt", 408},
    {"HostLoadString", 707},    {"HostTextCompareN", 843},   {"HostTextCompare", 893}};

// The catalogue entries as the driver's users see them.
struct Entry {
    UINT number;
    const char* text;
};
// The texts must stay plain ASCII and shorter than 256 characters: the test widens them byte by
// byte and loads them into a buffer of that size.
constexpr Entry kCatalogue[] = {
    {112,
     "@Db connection to the external data-source failed because of an invalid or missing entry "
     "in the data-source registration file (PRISM.INI)"},
    {113, "No valid columns selected"},
    {114, "At least one session is still open"},
    {115, "Unknown @Db function"},
    {116, "Too few @Db function parameters"},
    {117, "User ID required for @Db connection to external data-source"},
    {118, "Password required for @Db connection to external data-source"},
    {119, "Too many @Db function parameters"},
    {120,
     "@Db connection to the external data-source failed because the Prism driver API version is "
     "not supported"},
    {121, "Memory allocation/deallocation error"},
    {122, "Invalid @Db function parameter"},
    {123, "@Db function failed because the Prism driver has insufficient capabilities"},
    {124,
     "@Db connection to the external database failed - possible invalid data source name, id, "
     "password or insufficient permissions"},
    {125, "@Db function requested a column that doesn't exist"},
    {126, "@Db function failed because the data type of the requested column is unsupported"},
    {127, "@Db parameter string too long"},
    {128, "@Db function conversion error"},
    {129,
     "@Db connection to the external data-source failed because the specified charset in the "
     "data-source registration file (PRISM.INI) is out-of-range"},
    {151, "@Db function exception error"},
    {152, "Connection cancelled"},
    {153, "Must supply ID and password in script"},
    {154, "@DbCommand contains unsupported function"},
    {155, "Could not prepare SQL statement - possible invalid column, table name or wherevalue"},
    {156, "Could not execute @db function"},
    {157, "Bad authorization string"},
    {158, "Null values found - cancelling @db function"},
    {159, "Invalid null replacement value - possibly incorrect data type"},
    {500, "Warning: String(s) truncated in @Db list"},
    {501, "Warning: @Db list truncated"},
    {502, "Warning: NULL values discarded from @Db list"},
    {503, "Warning: NULL value replaced with user-defined value in @Db list"},
    {504, "Operation cancelled at your request"},
    {1034, "No further information is available"},
    {1035, "<ODBC Driver>"},
    {1036, "<Data Access Application Layer>"},
    {1037, "..."},
    {1038, "FAIL"},
    {1039, "DISCARD"},
    {1040, "DISTINCT"},
    {1041, "ASCENDING"},
    {1042, "DESCENDING"},
    {1043, "UPDATE"},
    {1044, "CREDITS"}};

// Two kinds of absence, as strings are stored in blocks of 16: 130, 1033 and 1045 are empty places
// in blocks that hold other entries, while the rest fall in blocks with no catalogue entry at all.
constexpr UINT kAbsentEntries[] = {100, 110, 130, 1001, 1033, 1045, 2100, 5121};

// Control class atoms of a standard dialog template.
constexpr WORD kButton = 0x0080;
constexpr WORD kEdit = 0x0081;
constexpr WORD kStatic = 0x0082;

// One expected dialog item; position and size are in dialog units, as the template stores them.
struct Control {
    WORD id;
    WORD classAtom;
    std::wstring text;
    short x, y, cx, cy;
    DWORD style;
};

// The order is that of the items in the template, because the test compares them index by index.
const Control kLoginControls[] = {{1002, kStatic, L"&UserID:", 17, 25, 66, 8, 0x50020000},
                                  {202, kStatic, L"&Password:", 17, 57, 59, 8, 0x50020000},
                                  {204, kEdit, L"", 17, 38, 116, 13, 0x50810080},
                                  {205, kEdit, L"", 17, 67, 116, 13, 0x508100A0},
                                  {1, kButton, L"&Connect", 17, 96, 57, 14, 0x50010001},
                                  {2, kButton, L"C&ancel", 82, 96, 57, 14, 0x50010000},
                                  {1000, kStatic, L"Data Source:", 16, 7, 48, 11, 0x50020000},
                                  {1001, kStatic, L"<Data Source>", 63, 7, 80, 12, 0x50020000}};

// An HMODULE from a normal load is the address of the mapped image, which starts with the DOS
// header; e_lfanew is the distance from there to the NT headers.
const IMAGE_NT_HEADERS* Headers(HMODULE module) {
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    return reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
}

// Finds one of the image's data directories and views it as Record; null when the module has none.
// The caller must pair the entry index with the matching record type.
template <typename Record>
const Record* Directory(HMODULE module, int entry) {
    const IMAGE_DATA_DIRECTORY& directory = Headers(module)->OptionalHeader.DataDirectory[entry];
    // Address 0 marks an absent directory; without this check the result would point at the DOS
    // header.
    if (directory.VirtualAddress == 0)
        return nullptr;
    return reinterpret_cast<const Record*>(reinterpret_cast<const unsigned char*>(module) +
                                           directory.VirtualAddress);
}

// Relative addresses count from the base of the mapped image, so this holds for loaded modules and
// not for the bytes of a DLL file read from disk.
const char* At(HMODULE module, DWORD rva) {
    return reinterpret_cast<const char*>(module) + rva;
}

// The names of module's exports, and how many addresses its table has.
struct ExportTable {
    std::set<std::string> names;
    // Counts the places in the address table, including exports without a name and gaps between
    // ordinals, so it can exceed the number of names.
    DWORD addresses = 0;
};

ExportTable ExportsOf(HMODULE module) {
    ExportTable table;
    const auto* exports = Directory<IMAGE_EXPORT_DIRECTORY>(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (exports == nullptr)
        return table;
    table.addresses = exports->NumberOfFunctions;
    // The name table is itself an array of relative addresses, each leading to a zero-terminated
    // string.
    const auto* names = reinterpret_cast<const DWORD*>(At(module, exports->AddressOfNames));
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        table.names.insert(At(module, names[i]));
    return table;
}

// The import thunks module has for library: ordinals, or names for thunks
// that import by name.
struct Imports {
    // Tells a module that does not import the library at all from one whose sets are merely empty.
    bool found = false;
    std::set<WORD> ordinals;
    std::set<std::string> names;
};

// Goes through the import descriptors, one for each imported library, and sorts the thunks of the
// matching ones into ordinals and names.
Imports ImportsOf(HMODULE module, const char* library) {
    Imports imports;
    // The descriptor array has no count; a record with Name 0 ends it. A module without imports
    // gives null and skips the loop.
    for (const auto* descriptor =
             Directory<IMAGE_IMPORT_DESCRIPTOR>(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
         descriptor != nullptr && descriptor->Name != 0; ++descriptor) {
        // Case is ignored, since Windows does not distinguish it in module names.
        if (_stricmp(At(module, descriptor->Name), library) != 0)
            continue;
        imports.found = true;
        // The original thunks still hold ordinals and names after loading. The loader overwrites
        // the other table, FirstThunk, with the resolved addresses, so reading that one would
        // yield neither.
        const auto* thunk =
            reinterpret_cast<const IMAGE_THUNK_DATA32*>(At(module, descriptor->OriginalFirstThunk));
        for (; thunk->u1.AddressOfData != 0; ++thunk) {
            // The top bit marks an import by ordinal, and the low 16 bits are the number:
            // 0x8000008C is ordinal 140.
            if (IMAGE_SNAP_BY_ORDINAL32(thunk->u1.Ordinal)) {
                imports.ordinals.insert(static_cast<WORD>(IMAGE_ORDINAL32(thunk->u1.Ordinal)));
            } else {
                const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(
                    At(module, thunk->u1.AddressOfData));
                // The record starts with a hint word; the name follows it.
                imports.names.insert(reinterpret_cast<const char*>(byName->Name));
            }
        }
    }
    return imports;
}

class DriverModuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        driver_ = LoadLibraryA(SQLGATE_DLL_PATH);
        ASSERT_NE(driver_, nullptr) << "error " << GetLastError();
    }
    void TearDown() override {
        // TearDown also runs after SetUp has failed, when there is no module to free.
        if (driver_ != nullptr)
            FreeLibrary(driver_);
        // Counted after the driver is released, so a host handle that outlives it fails the test.
        EXPECT_EQ(NfolioLiveHandles(), 0u);
    }

    // Reads the template of USERIDRES, in English (United States).
    std::vector<unsigned char> LoginTemplate() const {
        HRSRC found =
            FindResourceExA(driver_, MAKEINTRESOURCEA(5), "USERIDRES", kEnglishUnitedStates);
        // The empty vector stands for a missing resource; the caller asserts on it.
        if (found == nullptr)
            return {};
        const auto* bytes =
            static_cast<const unsigned char*>(LockResource(LoadResource(driver_, found)));
        // The locked pointer leads into the driver's own image and would dangle after FreeLibrary,
        // so the bytes are copied.
        return std::vector<unsigned char>(bytes, bytes + SizeofResource(driver_, found));
    }

    HMODULE driver_ = nullptr;
};

TEST_F(DriverModuleTest, ExportsTheEightEntryPointsByNameAtTheirOrdinals) {
    std::set<std::string> expected;
    for (const Export& entry : kDriverExports) {
        SCOPED_TRACE(entry.name);
        const FARPROC byName = GetProcAddress(driver_, entry.name);
        EXPECT_NE(byName, nullptr);
        // MAKEINTRESOURCEA passes the ordinal in place of a name pointer. Both lookups must reach
        // the same address, which ties each name to its number.
        EXPECT_EQ(GetProcAddress(driver_, MAKEINTRESOURCEA(entry.ordinal)), byName);
        expected.insert(entry.name);
    }
    const ExportTable table = ExportsOf(driver_);
    EXPECT_EQ(table.names, expected) << "only the entry points leave the module";
    // The name set cannot show an export that has only an ordinal; the size of the address table
    // can.
    EXPECT_EQ(table.addresses, 8u);
}

TEST_F(DriverModuleTest, ImportsTheHostServicesByOrdinalOnly) {
    std::set<WORD> services;
    for (const Service& service : kHostServices)
        services.insert(service.ordinal);

    const Imports imports = ImportsOf(driver_, "nfolio.dll");
    ASSERT_TRUE(imports.found);
    // The message is evaluated only when the check fails, and then the set has a first element to
    // print.
    EXPECT_TRUE(imports.names.empty()) << *imports.names.begin();
    // Without this, an empty set would pass the loop below with nothing checked.
    ASSERT_FALSE(imports.ordinals.empty());
    for (WORD ordinal : imports.ordinals)
        EXPECT_EQ(services.count(ordinal), 1u) << "ordinal " << ordinal << " is no service";
}

TEST_F(DriverModuleTest, StringTableHoldsTheCatalogueInEnglish) {
    for (const Entry& entry : kCatalogue) {
        SCOPED_TRACE(entry.number);
        wchar_t text[256];
        const int length = LoadStringW(driver_, entry.number, text, 256);
        // After a failed load the buffer may hold nothing usable, so length 0 compares an empty
        // string and the entry's text is reported as missing.
        EXPECT_EQ(std::wstring(text, length > 0 ? length : 0),
                  std::wstring(entry.text, entry.text + std::strlen(entry.text)));
        // LoadStringW takes no language, so the block is also looked up in English. Block numbers
        // start at 1 with 16 strings each: entry 121 gives 121 / 16 + 1 = 8.
        EXPECT_NE(FindResourceExW(driver_, MAKEINTRESOURCEW(6),
                                  MAKEINTRESOURCEW(entry.number / 16 + 1), kEnglishUnitedStates),
                  nullptr);
    }
    for (UINT number : kAbsentEntries) {
        wchar_t text[16] = L"unchanged";
        EXPECT_EQ(LoadStringW(driver_, number, text, 16), 0) << number;
    }
}

TEST_F(DriverModuleTest, HostLoadsTheDriversStringsWithinTheCapacity) {
    char buffer[256];
    EXPECT_EQ(HostLoadString(driver_, 121, buffer, sizeof buffer), 36);
    EXPECT_STREQ(buffer, "Memory allocation/deallocation error");
    // Capacity 7 holds six characters and the terminator, and the result is the cut length, not
    // the full 36.
    EXPECT_EQ(HostLoadString(driver_, 121, buffer, 7), 6);
    EXPECT_STREQ(buffer, "Memory");
    // The buffer still holds "Memory" here, so the missing entry must actively empty it.
    EXPECT_EQ(HostLoadString(driver_, 110, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

// A reader of the template's words, strings and DWORD-aligned items.
class TemplateReader {
  public:
    explicit TemplateReader(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}
    // Past the end it answers 0 but still moves on. A short template thus never causes a read
    // outside the bytes, and Overran can report it later.
    WORD Word() {
        WORD value = 0;
        if (at_ + 2 <= bytes_.size())
            std::memcpy(&value, bytes_.data() + at_, 2);
        at_ += 2;
        return value;
    }
    DWORD Dword() {
        // The low word comes first, and the two reads are separate statements because their order
        // within one expression would not be fixed. The words 0x00C0 and 0x90C8 give 0x90C800C0.
        const DWORD low = Word();
        return low | (static_cast<DWORD>(Word()) << 16);
    }
    std::wstring Text() {
        std::wstring text;
        // Ends at the zero word, which is consumed too. An unterminated string also ends, since
        // Word answers 0 beyond the bytes.
        for (WORD c = Word(); c != 0 && at_ <= bytes_.size(); c = Word())
            text.push_back(static_cast<wchar_t>(c));
        return text;
    }
    // A string or an ordinal (0xFFFF and a word); the ordinal comes back as
    // its value, a string as 0 with text filled.
    WORD OrdinalOr(std::wstring& text) {
        // Only the first word tells the two forms apart. If it is not 0xFFFF it already belongs to
        // the string, so the position goes back before Text reads it.
        const std::size_t start = at_;
        if (Word() == 0xFFFF)
            return Word();
        at_ = start;
        text = Text();
        return 0;
    }
    // Rounds up to a multiple of four, counted from the start of the template: 26 becomes 28, and
    // 28 stays.
    void AlignToDword() { at_ = (at_ + 3) & ~std::size_t{3}; }
    // Ending exactly at the last byte is no overrun.
    bool Overran() const { return at_ > bytes_.size(); }

  private:
    // Held by reference, so the vector must outlive the reader.
    const std::vector<unsigned char>& bytes_;
    std::size_t at_ = 0;
};

// Reads the fields in the order the template format stores them. Each read moves the position, so
// leaving one out or swapping two would shift everything after it.
TEST_F(DriverModuleTest, LoginDialogIsTheDocumentedStandardTemplate) {
    const std::vector<unsigned char> bytes = LoginTemplate();
    ASSERT_FALSE(bytes.empty()) << "no USERIDRES in English (United States)";
    TemplateReader reader(bytes);

    EXPECT_EQ(reader.Dword(), 0x90C800C0u) << "style";
    EXPECT_EQ(reader.Dword(), 0u) << "extended style";
    const WORD count = reader.Word();
    EXPECT_EQ(count, std::size(kLoginControls));
    // A braced list evaluates from left to right, so the four reads keep the order x, y, width,
    // height.
    const short frame[4] = {static_cast<short>(reader.Word()), static_cast<short>(reader.Word()),
                            static_cast<short>(reader.Word()), static_cast<short>(reader.Word())};
    EXPECT_EQ(frame[0], 87);
    EXPECT_EQ(frame[1], 71);
    EXPECT_EQ(frame[2], 149);
    EXPECT_EQ(frame[3], 120);
    // A single zero word means there is no menu; the next one selects the standard class in the
    // same way.
    EXPECT_EQ(reader.Word(), 0) << "no menu";
    EXPECT_EQ(reader.Word(), 0) << "standard dialog class";
    EXPECT_EQ(reader.Text(), L"Connect");
    // The point size and typeface are stored only when the dialog style includes DS_SETFONT, as it
    // does here.
    EXPECT_EQ(reader.Word(), 8) << "point size";
    EXPECT_EQ(reader.Text(), L"MS Sans Serif");

    // Bounded by both counts, so a wrong count in the template cannot index past the expected
    // controls.
    for (std::size_t i = 0; i < count && i < std::size(kLoginControls); ++i) {
        const Control& expected = kLoginControls[i];
        SCOPED_TRACE(expected.id);
        // Each item starts on a DWORD boundary, while the strings before it can end on any word.
        reader.AlignToDword();
        EXPECT_EQ(reader.Dword(), expected.style);
        EXPECT_EQ(reader.Dword(), 0u) << "extended style";
        EXPECT_EQ(static_cast<short>(reader.Word()), expected.x);
        EXPECT_EQ(static_cast<short>(reader.Word()), expected.y);
        EXPECT_EQ(static_cast<short>(reader.Word()), expected.cx);
        EXPECT_EQ(static_cast<short>(reader.Word()), expected.cy);
        EXPECT_EQ(reader.Word(), expected.id);
        std::wstring className;
        // A predefined class is stored as 0xFFFF and its atom; a class given by name would come
        // back as 0 and fail here.
        EXPECT_EQ(reader.OrdinalOr(className), expected.classAtom) << "class";
        std::wstring text;
        EXPECT_EQ(reader.OrdinalOr(text), 0) << "text as a string";
        EXPECT_EQ(text, expected.text);
        // A count other than zero would be followed by data that this loop does not skip.
        EXPECT_EQ(reader.Word(), 0) << "no creation data";
    }
    // Missing words read as 0 and would satisfy the checks for zero, so a truncated template is
    // caught here.
    EXPECT_FALSE(reader.Overran());
}

TEST(HostRuntimeModuleTest, ExportsTheServicesByOrdinalOnly) {
    // Finds the runtime only if this process has already loaded it, and takes no reference, so
    // there is nothing to free.
    HMODULE runtime = GetModuleHandleA("nfolio.dll");
    ASSERT_NE(runtime, nullptr);
    const ExportTable table = ExportsOf(runtime);
    for (const Service& service : kHostServices) {
        SCOPED_TRACE(service.name);
        EXPECT_NE(GetProcAddress(runtime, MAKEINTRESOURCEA(service.ordinal)), nullptr);
        EXPECT_EQ(table.names.count(service.name), 0u);
        // The prefix test catches names with a stdcall suffix, such as "HostMemFree@" and a
        // number. The "@" keeps HostTextCompare from also matching HostTextCompareN.
        for (const std::string& name : table.names)
            EXPECT_NE(name.rfind(std::string(service.name) + "@", 0), 0u) << name;
    }
    EXPECT_NE(GetProcAddress(runtime, MAKEINTRESOURCEA(1005)), nullptr) << "host interface";
}

// A module's version resource as Windows reads it back.
struct VersionInfo {
    // Set once the fixed block has been read; the strings may still be incomplete.
    bool found = false;
    VS_FIXEDFILEINFO fixed{};
    std::map<std::string, std::string> strings;
};

// Answers found as false when the file has no version resource or its fixed block is not of the
// expected size.
VersionInfo VersionOf(const char* path) {
    VersionInfo info;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    std::vector<unsigned char> data(size);
    if (size == 0 || !GetFileVersionInfoA(path, 0, size, data.data()))
        return info;
    void* value = nullptr;
    UINT length = 0;
    // The backslash asks for the root block, the fixed information; its length is checked before
    // it is copied into the structure.
    if (!VerQueryValueA(data.data(), "\\", &value, &length) || length != sizeof info.fixed)
        return info;
    std::memcpy(&info.fixed, value, sizeof info.fixed);
    info.found = true;
    for (const char* name :
         {"FileDescription", "FileVersion", "OriginalFilename", "ProductName", "ProductVersion"}) {
        // The key names the string table for US English (0409) in Unicode (04B0, code page 1200);
        // strings filed under another translation are not found.
        const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
        // The value points into data, so it is copied before that buffer goes. A missing string
        // simply gets no map entry.
        if (VerQueryValueA(data.data(), key.c_str(), &value, &length) && length > 0)
            info.strings[name] = static_cast<const char*>(value);
    }
    return info;
}

TEST(VersionResourceTest, ModulesCarryTheProjectVersion) {
    // MAKELONG takes the low word first, so the major version ends up in the high word: version
    // 1.2 would be 0x00010002.
    const DWORD expected = MAKELONG(SQLGATE_VERSION_MINOR, SQLGATE_VERSION_MAJOR);
    for (const char* path : {SQLGATE_DLL_PATH, ROWLINK_DLL_PATH}) {
        SCOPED_TRACE(path);
        VersionInfo info = VersionOf(path);
        ASSERT_TRUE(info.found) << "no version resource";
        EXPECT_EQ(info.fixed.dwSignature, 0xFEEF04BDu);
        EXPECT_EQ(info.fixed.dwFileVersionMS, expected);
        // The patch number takes the high word, and the low word must be 0.
        EXPECT_EQ(info.fixed.dwFileVersionLS, MAKELONG(0, SQLGATE_VERSION_PATCH));
        EXPECT_EQ(info.fixed.dwProductVersionMS, expected);
        EXPECT_EQ(info.fixed.dwFileType, static_cast<DWORD>(VFT_DLL));
        EXPECT_EQ(info.strings.count("FileDescription"), 1u);
        // Indexing the map adds an empty string for a missing key, so an absent entry fails the
        // comparison.
        EXPECT_EQ(info.strings["OriginalFilename"],
                  std::filesystem::path(path).filename().string());
        EXPECT_EQ(info.strings["FileVersion"], SQLGATE_VERSION);
        EXPECT_EQ(info.strings["ProductVersion"], SQLGATE_VERSION);
        EXPECT_EQ(info.strings["ProductName"], "sqlgate");
    }
}

// Without a setting, the platform character set is the ANSI code page.
TEST(HostRuntimeModuleTest, TranslatesToTheAnsiCodePageByDefault) {
    char saved[64] = "";
    const DWORD savedLength = GetEnvironmentVariableA("SQLGATE_PLATFORM_CHARSET", saved, 64);
    // An empty value removes the variable from the environment, so no setting from outside decides
    // the result.
    _putenv_s("SQLGATE_PLATFORM_CHARSET", "");
    NfolioSetPlatformCharset(nullptr);

    const wchar_t umlaut[] = L"\u00FC";
    char expected[8] = "";
    BOOL replaced = FALSE;
    // Windows itself supplies the expected bytes, whatever the machine's code page. The length 1
    // leaves out the terminator, so only the character is counted.
    const int expectedLength =
        WideCharToMultiByte(CP_ACP, 0, umlaut, 1, expected, sizeof expected, nullptr, &replaced);
    char translated[8];
    const std::uint16_t written =
        HostTranslate(NFOLIO_TRANSLATE_OUT, "\xC3\xBC", 2, translated, sizeof translated);
    // Restored before the assertions, because a failing ASSERT leaves the test at once.
    _putenv_s("SQLGATE_PLATFORM_CHARSET", savedLength > 0 && savedLength < 64 ? saved : "");

    ASSERT_GT(expectedLength, 0);
    // On code page 1252 the expected result is the single byte 0xFC; where the code page has no
    // such character, a question mark is expected.
    EXPECT_EQ(std::string(translated, written),
              replaced ? std::string("?") : std::string(expected, expectedLength))
        << "code page " << GetACP();
}

}  // namespace
