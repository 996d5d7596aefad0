// The terminal presenter on a pseudo-terminal: the answers reach the login
// dialog's edits, the password is neither echoed nor printed, the terminal's
// echo comes back, and end of input at either question cancels.

#include "win32_layer/terminal_presenter.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>

#include "modules.h"
#include "win32_layer/windows.h"

namespace {

constexpr char END_OF_INPUT = '\x04';  // the terminal's end-of-file character

// What the login dialog's procedure read when Connect was pressed.
struct LoginRead {
    bool connected = false;
    std::string userId, password;
};

LoginRead* loginRead = nullptr;

std::string ReadText(HWND window, int id) {
    char buffer[256];
    SendDlgItemMessageA(window, id, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

INT_PTR LoginProcedure(HWND window, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetDlgItemTextA(window, 1001, "demo-source");
    } else if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        loginRead->connected = true;
        loginRead->userId = ReadText(window, 204);
        loginRead->password = ReadText(window, 205);
        EndDialog(window, IDOK);
    } else if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        EndDialog(window, IDCANCEL);
    }
    return FALSE;
}

class TerminalLogin : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        loginRead = &read_;
        presenter_.emplace(slave_, slave_);
        Win32SetPresenter(&*presenter_);
        dialog_ = std::thread([this] {
            result_ = DialogBoxParamA(driver_.get(), "USERIDRES", nullptr, &LoginProcedure, 0);
        });
    }

    // Hanging up the terminal ends a dialog that a failed test left waiting.
    void TearDown() override {
        close(master_);
        if (dialog_.joinable())
            dialog_.join();
        Win32SetPresenter(nullptr);
        loginRead = nullptr;
        close(slave_);
    }

    // Answers the dialog's end value once it has returned.
    INT_PTR Finish() {
        dialog_.join();
        return result_;
    }

    void Type(const std::string& keys) {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Reads what the terminal shows until it contains wanted; a hang-guard
    // ends the wait if it never comes.
    void WaitFor(const std::string& wanted) {
        while (screen_.find(wanted) == std::string::npos) {
            pollfd ready{master_, POLLIN, 0};
            ASSERT_EQ(poll(&ready, 1, 20000), 1) << "terminal shows only: " << screen_;
            ReadScreen();
        }
    }

    // Everything the terminal showed, once the dialog has returned.
    std::string Screen() {
        pollfd ready{master_, POLLIN, 0};
        while (poll(&ready, 1, 0) == 1 && ReadScreen() > 0) {
        }
        return screen_;
    }

    bool EchoIsOn() const {
        termios settings;
        return tcgetattr(slave_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }

    ModuleHandle driver_{DRIVER_MODULE};
    int master_ = -1;
    int slave_ = -1;
    std::optional<win32_layer::TerminalPresenter> presenter_;
    LoginRead read_;
    std::thread dialog_;
    INT_PTR result_ = 0;

  private:
    ssize_t ReadScreen() {
        char chunk[256];
        const ssize_t got = read(master_, chunk, sizeof chunk);
        if (got > 0)
            screen_.append(chunk, static_cast<std::size_t>(got));
        return got;
    }

    std::string screen_;
};

TEST_F(TerminalLogin, AnswersReachTheEditsAndThePasswordStaysHidden) {
    WaitFor("UserID: ");
    Type("alice\n");
    WaitFor("Password: ");
    Type("pa55 word\n");
    EXPECT_EQ(Finish(), IDOK);

    EXPECT_TRUE(read_.connected);
    EXPECT_EQ(read_.userId, "alice");
    EXPECT_EQ(read_.password, "pa55 word");
    const std::string screen = Screen();
    EXPECT_NE(screen.find("Connect"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Data Source: demo-source"), std::string::npos) << screen;
    EXPECT_NE(screen.find("alice"), std::string::npos) << "the user ID is echoed";
    EXPECT_EQ(screen.find("pa55"), std::string::npos) << screen;
    EXPECT_TRUE(EchoIsOn());
}

TEST_F(TerminalLogin, EndOfInputAtTheUserIdCancels) {
    WaitFor("UserID: ");
    Type(std::string(1, END_OF_INPUT));
    EXPECT_EQ(Finish(), IDCANCEL);
    EXPECT_FALSE(read_.connected);
    EXPECT_EQ(Screen().find("Password"), std::string::npos);
}

TEST_F(TerminalLogin, EndOfInputAtThePasswordCancelsAndRestoresEcho) {
    WaitFor("UserID: ");
    Type("alice\n");
    WaitFor("Password: ");
    EXPECT_FALSE(EchoIsOn());
    Type(std::string(1, END_OF_INPUT));
    EXPECT_EQ(Finish(), IDCANCEL);
    EXPECT_FALSE(read_.connected);
    EXPECT_TRUE(EchoIsOn());
}

}  // namespace
