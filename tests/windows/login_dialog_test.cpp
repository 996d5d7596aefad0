// The login dialog as a user meets it on a real window system: a column
// query through the built driver over the scripted data-access library,
// whose data source asks for credentials. Another thread plays the user: it
// finds the dialog, reads it, types and answers it, and the request ends as
// that answer says. The typed-into dialog is saved as
// artifacts/login-dialog.png for a person to look at.
#include <windows.h>
// GDI+ needs the definitions of windows.h first.
#include <gdiplus.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/driver_session.h"
#include "nfolio/host.h"
#include "nfolio/host_values.h"
#include "scripted_access.h"
#include "tests/support/message_capture.h"

namespace {

constexpr char kDataSource[] = "payroll";
constexpr char kCaption[] = "Connect";
constexpr int LABEL_DATA_SOURCE = 1001;
constexpr int EDIT_USER_ID = 204;
constexpr int EDIT_PASSWORD = 205;
constexpr std::uint16_t STATUS_CANCELLED = 152;

constexpr std::uint16_t Reported(std::uint16_t status) {
    return static_cast<std::uint16_t>((status | DRIVER_STATUS_REPORTED) + DRIVER_STATUS_BASE);
}

// How the user leaves the dialog.
enum class Answer { ConnectButton, CancelButton, EscapeKey, SystemMenuClose };

struct DialogCase {
    const char* name;
    std::string typedUserId;
    std::string typedPassword;
    Answer answer;
    std::string repliedUserId;  // what the library must receive, when the answer connects
    bool screenshot;
};

void PrintTo(const DialogCase& test, std::ostream* out) {
    *out << test.name;
}

// What the user saw.
struct Visit {
    bool found = false;
    std::string label;
    std::string screenshotError;  // empty when no screenshot was asked for or it was saved
};

BOOL CALLBACK KeepIfLoginDialog(HWND window, LPARAM place) {
    char className[16] = "";
    char caption[16] = "";
    GetClassNameA(window, className, sizeof className);
    GetWindowTextA(window, caption, sizeof caption);
    if (!IsWindowVisible(window) || std::strcmp(className, "#32770") != 0 ||
        std::strcmp(caption, kCaption) != 0)
        return TRUE;
    *reinterpret_cast<HWND*>(place) = window;
    return FALSE;
}

// The visible login dialog of thread (other test programs may show theirs
// on the same display), waiting a bounded while for it to open; null when it
// never did.
HWND WaitForDialog(DWORD thread) {
    for (int attempt = 0; attempt < 400; ++attempt) {
        HWND dialog = nullptr;
        EnumThreadWindows(thread, &KeepIfLoginDialog, reinterpret_cast<LPARAM>(&dialog));
        if (dialog != nullptr)
            return dialog;
        Sleep(25);
    }
    return nullptr;
}

// Copies what the screen shows of window into a PNG file through GDI+;
// the empty text, or what failed.
std::string SaveScreenshot(HWND window, const std::wstring& path) {
    RECT frame{};
    GetWindowRect(window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
    SelectObject(memory, previous);

    // A rendered dialog has text, frames and a face: many colours.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    BITMAPINFO format{};
    format.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    GetDIBits(memory, bitmap, 0, height, pixels.data(), &format, DIB_RGB_COLORS);
    const std::set<std::uint32_t> colours(pixels.begin(), pixels.end());

    std::string failure;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput startup;
    Gdiplus::GpBitmap* image = nullptr;
    CLSID png{};
    CLSIDFromString(L"{557CF406-1A04-11D3-9A73-0000F81EF32E}", &png);
    if (colours.size() < 3)
        failure = "the dialog's area shows " + std::to_string(colours.size()) + " colours";
    else if (Gdiplus::GdiplusStartup(&token, &startup, nullptr) != Gdiplus::Ok)
        failure = "GDI+ did not start";
    else if (Gdiplus::DllExports::GdipCreateBitmapFromHBITMAP(bitmap, nullptr, &image) !=
             Gdiplus::Ok)
        failure = "GDI+ did not take the bitmap";
    else if (Gdiplus::DllExports::GdipSaveImageToFile(image, path.c_str(), &png, nullptr) !=
             Gdiplus::Ok)
        failure = "the PNG file could not be written";
    if (image != nullptr)
        Gdiplus::DllExports::GdipDisposeImage(image);
    if (token != 0)
        Gdiplus::GdiplusShutdown(token);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return failure;
}

// Plays the user of one case at the dialog that thread shows: reads the
// label, types, optionally takes the screenshot, and answers.
Visit PlayUser(const DialogCase& test, DWORD thread) {
    Visit visit;
    HWND dialog = WaitForDialog(thread);
    if (dialog == nullptr)
        return visit;
    visit.found = true;
    char label[256] = "";
    GetDlgItemTextA(dialog, LABEL_DATA_SOURCE, label, sizeof label);
    visit.label = label;
    SetDlgItemTextA(dialog, EDIT_USER_ID, test.typedUserId.c_str());
    SetDlgItemTextA(dialog, EDIT_PASSWORD, test.typedPassword.c_str());
    if (test.screenshot) {
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Sleep(200);  // lets the window system show what was drawn
        visit.screenshotError =
            SaveScreenshot(dialog, std::wstring(L"" SQLGATE_ARTIFACTS_DIR) + L"/login-dialog.png");
    }
    switch (test.answer) {
        case Answer::ConnectButton:
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
            break;
        case Answer::CancelButton:
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
            break;
        case Answer::EscapeKey:
            PostMessageA(GetDlgItem(dialog, EDIT_PASSWORD), WM_KEYDOWN, VK_ESCAPE, 0);
            break;
        case Answer::SystemMenuClose:
            PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
    }
    return visit;
}

bool HasDisplay() {
    char display[64] = "";
    return GetEnvironmentVariableA("DISPLAY", display, sizeof display) > 0;
}

class LoginDialogTest : public ::testing::TestWithParam<DialogCase> {
  protected:
    void SetUp() override {
        if (!HasDisplay()) {
            const char* ci = std::getenv("CI");
            if (ci != nullptr && std::strcmp(ci, "true") == 0)
                FAIL() << "no display: scripts/test-windows.sh runs the suites under Xvfb";
            GTEST_SKIP() << "no display: run under Xvfb (scripts/test-windows.sh does)";
        }
        scripted::Reset();
        CapturedMessages().clear();
        NfolioClearEnvironment();
        NfolioSetMessageRoutine(&CaptureMessage);
        NfolioMapLibrary("rowlink.dll", SCRIPTED_ACCESS_PATH);
        // The scripted library answers its rows in UTF-8.
        NfolioSetPlatformCharset("UTF-8");
        driver_.emplace(SQLGATE_DLL_PATH);
        ASSERT_TRUE(driver_->ready()) << driver_->error();
        ASSERT_EQ(driver_->SetInteractive(true), 0);
    }

    void TearDown() override {
        if (driver_) {
            EXPECT_EQ(driver_->Close(), 0);
            driver_.reset();
        }
        NfolioMapLibrary("rowlink.dll", nullptr);
        NfolioSetPlatformCharset(nullptr);
        NfolioSetMessageRoutine(nullptr);
        EXPECT_EQ(NfolioLiveHandles(), 0u) << "host handles left alive";
    }

    // Runs the column query "name" of "people" on the data source; its
    // status and the texts of its list (released as a host releases it).
    std::uint16_t QueryNames(std::vector<std::string>& texts) {
        const std::vector<nfolio::Bytes> params = {
            nfolio::TextValue(kDataSource), nfolio::TextValue(""), nfolio::TextValue(""),
            nfolio::TextValue("people"), nfolio::TextValue("name")};
        const PerformResult result = driver_->Perform(FUNCTION_COLUMN, params);
        if (result.list)
            texts = result.list->texts;
        return result.status;
    }

    std::optional<DriverSession> driver_;
};

TEST_P(LoginDialogTest, UserAnswersTheDialogForTheNamedDataSource) {
    const DialogCase& test = GetParam();
    scripted::Script& script = scripted::CurrentScript();
    script.loginRequired = true;
    script.expectedUserId = test.repliedUserId;
    script.expectedPassword = test.typedPassword;
    script.rows = {scripted::TextRow("Ada Lindqvist"), scripted::TextRow("Björn Åström")};

    Visit visit;
    const DWORD requester = GetCurrentThreadId();
    std::thread user([&] { visit = PlayUser(test, requester); });
    std::vector<std::string> texts;
    const std::uint16_t status = QueryNames(texts);
    user.join();

    ASSERT_TRUE(visit.found) << "no visible dialog captioned \"" << kCaption << "\"";
    EXPECT_EQ(visit.label, kDataSource);
    EXPECT_EQ(visit.screenshotError, "");
    const auto& reply = scripted::LastLoginReply();
    if (test.answer == Answer::ConnectButton) {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(texts, (std::vector<std::string>{"Ada Lindqvist", "Björn Åström"}));
        EXPECT_EQ(scripted::LastCallBackAnswer(), ROWLINK_OK);
        EXPECT_EQ(std::string(reply.userId), test.repliedUserId);
        EXPECT_EQ(std::string(reply.password), test.typedPassword);
        EXPECT_TRUE(CapturedTexts().empty());
    } else {
        EXPECT_EQ(status, Reported(STATUS_CANCELLED));
        EXPECT_EQ(scripted::LastCallBackAnswer(), ROWLINK_CANCELLED);
        EXPECT_STREQ(reply.userId, "");
        EXPECT_STREQ(reply.password, "");
        EXPECT_EQ(CapturedTexts().size(), 1u);
    }
}

const std::string kLongUserId(300, 'u');

INSTANTIATE_TEST_SUITE_P(
    Answers, LoginDialogTest,
    ::testing::Values(
        DialogCase{"Connect", "ada", "s3cret w0rd", Answer::ConnectButton, "ada", true},
        DialogCase{"ConnectWithALongUserId", kLongUserId, "pw", Answer::ConnectButton,
                   kLongUserId.substr(0, 255), false},
        DialogCase{"CancelButton", "ada", "typed", Answer::CancelButton, "", false},
        DialogCase{"EscapeKey", "ada", "typed", Answer::EscapeKey, "", false},
        DialogCase{"SystemMenuClose", "ada", "typed", Answer::SystemMenuClose, "", false}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return info.param.name; });

}  // namespace
