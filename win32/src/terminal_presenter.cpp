// The terminal presenter of the login dialog. The password is read with the
// terminal's echo off; the terminal's settings come back on every path out,
// a terminating signal included.

#include "win32_layer/terminal_presenter.h"

#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace win32_layer {
namespace {

constexpr int DATA_SOURCE_LABEL = 1000;
constexpr int DATA_SOURCE_NAME = 1001;
constexpr int USER_ID_LABEL = 1002;
constexpr int PASSWORD_LABEL = 202;
constexpr int USER_ID_EDIT = 204;
constexpr int PASSWORD_EDIT = 205;
constexpr int CONNECT_BUTTON = 1;
constexpr int CANCEL_BUTTON = 2;

constexpr int kTerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The terminal whose echo is off, for the signal handler.
int echoOffTerminal = -1;
termios echoOffSaved;
struct sigaction previousActions[sizeof kTerminatingSignals / sizeof(int)];

void RestoreTerminalAndRedeliver(int signal) {
    tcsetattr(echoOffTerminal, TCSAFLUSH, &echoOffSaved);
    for (std::size_t i = 0; i < sizeof kTerminatingSignals / sizeof(int); ++i) {
        if (kTerminatingSignals[i] == signal)
            sigaction(signal, &previousActions[i], nullptr);
    }
    raise(signal);
}

// Turns the terminal's echo off for its lifetime; does nothing for a
// descriptor that is not a terminal.
class EchoOff {
  public:
    explicit EchoOff(int fd) {
        termios settings;
        if (tcgetattr(fd, &settings) != 0)
            return;
        echoOffSaved = settings;
        echoOffTerminal = fd;
        struct sigaction action {};
        action.sa_handler = &RestoreTerminalAndRedeliver;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < sizeof kTerminatingSignals / sizeof(int); ++i) {
            sigaction(kTerminatingSignals[i], &action, &previousActions[i]);
        }
        settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
        tcsetattr(fd, TCSAFLUSH, &settings);
        active_ = true;
    }

    ~EchoOff() {
        if (!active_)
            return;
        tcsetattr(echoOffTerminal, TCSAFLUSH, &echoOffSaved);
        for (std::size_t i = 0; i < sizeof kTerminatingSignals / sizeof(int); ++i) {
            sigaction(kTerminatingSignals[i], &previousActions[i], nullptr);
        }
        echoOffTerminal = -1;
    }

    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

  private:
    bool active_ = false;
};

// One answer typed at the terminal, wiped when it goes; a line longer than
// the buffer keeps its beginning.
class Answer {
  public:
    ~Answer() { explicit_bzero(text_, sizeof text_); }

    // Reads up to the end of the line; false at end of input or on a read
    // error before the line ended.
    bool ReadLine(int fd) {
        length_ = 0;
        for (;;) {
            char c;
            const ssize_t got = read(fd, &c, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            if (c == '\n')
                break;
            if (length_ < sizeof text_ - 1)
                text_[length_++] = c;
        }
        if (length_ > 0 && text_[length_ - 1] == '\r')
            --length_;
        text_[length_] = '\0';
        return true;
    }

    std::string Text() const { return std::string(text_, length_); }

  private:
    char text_[4096];
    std::size_t length_ = 0;
};

void Write(int fd, const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t written = write(fd, text.data() + at, text.size() - at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        at += static_cast<std::size_t>(written);
    }
}

// A label's text as a prompt: without its mnemonic marks, "&&" read as "&".
std::string Prompt(const std::string& label) {
    std::string prompt;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '&' && ++i == label.size())
            break;
        prompt += label[i];
    }
    return prompt + " ";
}

bool HasEdit(const DialogSession& session, int id) {
    for (const DialogControl& control : session.Controls()) {
        if (control.id == id && control.className == "edit")
            return true;
    }
    return false;
}

}  // namespace

std::string TerminalPresenter::Shown(const std::string& text) const {
    return shown_ == nullptr ? text : shown_(text);
}

bool TerminalPresenter::Run(DialogSession& session) {
    if (!HasEdit(session, USER_ID_EDIT) || !HasEdit(session, PASSWORD_EDIT))
        return false;
    Write(output_, Shown(session.Caption()) + "\n" + Shown(session.ControlText(DATA_SOURCE_LABEL)) +
                       " " + Shown(session.ControlText(DATA_SOURCE_NAME)) + "\n" +
                       Shown(Prompt(session.ControlText(USER_ID_LABEL))));
    Answer userId;
    if (!userId.ReadLine(input_)) {
        Write(output_, "\n");
        session.Press(CANCEL_BUTTON);
        return true;
    }
    session.Type(USER_ID_EDIT, userId.Text());

    Answer password;
    bool answered;
    {
        EchoOff echoOff(input_);
        Write(output_, Shown(Prompt(session.ControlText(PASSWORD_LABEL))));
        answered = password.ReadLine(input_);
    }
    Write(output_, "\n");
    if (!answered) {
        session.Press(CANCEL_BUTTON);
        return true;
    }
    std::string typed = password.Text();
    session.Type(PASSWORD_EDIT, typed);
    explicit_bzero(typed.data(), typed.size());
    session.Press(CONNECT_BUTTON);
    return true;
}

}  // namespace win32_layer
