/*
 * Runs Chromium as a child process and talks to it in NUL-terminated JSON over two pipes. Call
 * writes a command under a fresh id and reads until the answer with that id comes; events met on
 * the way go to Notice, which records exceptions, dialogs and the page load. Opening, evaluating,
 * clicking and taking screenshots are built on Call. No thread reads in the background, so an
 * event is noticed only while Call or Open is reading.
 */
#include "tests/support/headless_browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "link/base64.h"
#include "tests/support/log_capture.h"

namespace SkyrimVR_Korvane::testing {
namespace {

using nlohmann::json;

// The DevTools pipe: the browser reads commands on descriptor 3 and writes on 4, each message
// ending in a NUL byte.
constexpr int kCommandFd = 3;
constexpr int kReplyFd = 4;
constexpr std::chrono::seconds kCloseTimeout{10};

// A pipe may accept part of the data, so the loop resumes at the first unwritten byte: if 4 of 10
// go out, the next write offers the other 6. With SIGPIPE ignored, a dead browser shows up as a
// failed write and ends in the exception.
void WriteAll(int fd, const std::string& bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw std::runtime_error("the browser's pipe is closed");
        }
        written += static_cast<size_t>(n);
    }
}

}  // namespace

std::string FileUrl(const std::string& path) {
    return "file://" + std::filesystem::absolute(path).string();
}

std::string HeadlessBrowser::ChromiumPath() {
    // An empty variable counts as unset. A set one is returned unchecked, so a wrong path shows
    // only when the exec fails.
    if (const char* chosen = std::getenv("KORVANE_CHROMIUM"); chosen != nullptr && *chosen) {
        return chosen;
    }
    return access("/usr/bin/chromium", X_OK) == 0 ? "/usr/bin/chromium" : "";
}

HeadlessBrowser::HeadlessBrowser(int width, int height) {
    const std::string program = ChromiumPath();
    if (program.empty()) {
        throw std::runtime_error("no Chromium: install the chromium package (scripts/bootstrap)");
    }
    profile_ = MakeTemporaryFolder("korvane-chromium");
    // Everything the child needs is made before fork: after it only exec-safe calls run.
    const std::vector<std::string> arguments = {
        program,
        "--headless",
        "--no-sandbox",
        "--disable-gpu",
        "--remote-debugging-pipe",
        "--no-first-run",
        "--disable-extensions",
        "--disable-background-networking",
        "--disable-sync",
        "--mute-audio",
        "--user-data-dir=" + profile_,
        "--window-size=" + std::to_string(width) + "," + std::to_string(height),
        "about:blank"};
    // These pointers refer to the strings in arguments, which must stay alive and unchanged until
    // the exec.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    int commands[2];
    int replies[2];
    // Close-on-exec keeps the pipe ends out of any other program this process starts; the child
    // makes its own inheritable copies.
    if (pipe2(commands, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    if (pipe2(replies, O_CLOEXEC) != 0) {
        close(commands[0]);
        close(commands[1]);
        throw std::runtime_error("cannot make a pipe");
    }
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_ = fork();
    if (pid_ == 0) {
        // Move the pipe ends above 4 first, in case one of them is 3 or 4 already.
        const int commandEnd = fcntl(commands[0], F_DUPFD_CLOEXEC, 10);
        const int replyEnd = fcntl(replies[1], F_DUPFD_CLOEXEC, 10);
        // The copies dup2 makes lose the close-on-exec flag, so descriptors 0 to 4 survive the
        // exec. If /dev/null did not open, dup2 fails on -1 and the child exits.
        if (commandEnd < 0 || replyEnd < 0 || dup2(commandEnd, kCommandFd) < 0 ||
            dup2(replyEnd, kReplyFd) < 0 || dup2(devNull, STDIN_FILENO) < 0 ||
            dup2(devNull, STDOUT_FILENO) < 0 || dup2(devNull, STDERR_FILENO) < 0) {
            // _exit rather than exit, so the child does not run the test process's exit handlers
            // or flush its copied output buffers.
            _exit(127);
        }
        syscall(SYS_close_range, kReplyFd + 1, ~0U, 0);
        execv(argv[0], argv.data());
        // Reached only when the exec fails. The parent learns of it as a closed pipe in its first
        // Call.
        _exit(127);
    }
    // The parent must drop the child's ends: while it held the write end of replies, read would
    // never report that the browser has gone.
    close(commands[0]);
    close(replies[1]);
    if (devNull >= 0) {
        close(devNull);
    }
    toBrowser_ = commands[1];
    fromBrowser_ = replies[0];
    // Two pipe ends are closed already, so only these two are left to release.
    if (pid_ < 0) {
        close(toBrowser_);
        close(fromBrowser_);
        throw std::runtime_error("cannot start the browser");
    }
    // The browser ignores a broken pipe of ours; so must we, if it dies mid-command.
    signal(SIGPIPE, SIG_IGN);

    // No page session exists yet, so both commands go to the browser itself. The flat mode lets
    // page commands share this pipe, told apart by their sessionId.
    const json target = Call("Target.createTarget", {{"url", "about:blank"}}, false);
    const json attached =
        Call("Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}}, false);
    session_ = attached["sessionId"].get<std::string>();
    // Without these two, the browser would not send the load, dialog and exception events that
    // Notice handles.
    Call("Page.enable");
    Call("Runtime.enable");
    Call("Emulation.setDeviceMetricsOverride",
         {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}});
}

HeadlessBrowser::~HeadlessBrowser() {
    try {
        Send({{"id", nextId_++}, {"method", "Browser.close"}});
        // The browser closes its end of the pipe as it ends.
        const auto deadline = std::chrono::steady_clock::now() + kCloseTimeout;
        // Receive ends this loop by throwing, either at the end of the pipe or at the deadline;
        // messages still arriving are dropped.
        for (;;) {
            Receive(deadline);
        }
    } catch (const std::exception&) {
        // Gone, or not going: either way it is ended below.
    }
    // A result of 0 means the child is still running, so it is killed and then reaped. If it had
    // ended, this call has reaped it.
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(toBrowser_);
    close(fromBrowser_);
    std::error_code ignored;
    // Done after the process has ended, since a running browser could still write here. The error
    // code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(profile_, ignored);
}

void HeadlessBrowser::Send(const json& message) {
    // The terminator is unambiguous because JSON text escapes a NUL inside a string.
    WriteAll(toBrowser_, message.dump() + '\0');
}

// Buffered messages are served before the deadline is checked. One read may bring several, or part
// of one: from A, NUL, B, NUL, C it returns A, then B, and keeps C until its end arrives.
json HeadlessBrowser::Receive(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const size_t end = received_.find('\0');
        if (end != std::string::npos) {
            const std::string text = received_.substr(0, end);
            received_.erase(0, end + 1);
            return json::parse(text);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Also keeps a negative timeout from poll, which would wait forever. Less than a
        // millisecond left rounds down to 0 and counts as late.
        if (left.count() <= 0) {
            throw std::runtime_error("the browser did not answer in time");
        }
        pollfd ready{fromBrowser_, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            continue;  // the deadline check above ends it
        }
        char chunk[65536];
        const ssize_t n = read(fromBrowser_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw std::runtime_error("the browser has gone");
        }
        received_.append(chunk, static_cast<size_t>(n));
    }
}

void HeadlessBrowser::Notice(const json& event) {
    const std::string method = event.value("method", "");
    const json& params = event.contains("params") ? event["params"] : json::object();
    if (method == "Runtime.exceptionThrown") {
        const json& details = params["exceptionDetails"];
        std::string text = details.value("text", "");
        if (details.contains("exception") && details["exception"].contains("description")) {
            text += " " + details["exception"]["description"].get<std::string>();
        }
        exceptions_.push_back(text);
    } else if (method == "Page.javascriptDialogOpening") {
        // Recorded as type and message, such as "confirm: Sure?". The dismissal uses Send because
        // a nested Call could consume the answer the outer Call is waiting for.
        dialogs_.push_back(params.value("type", "") + ": " + params.value("message", ""));
        // Answered without waiting: the page is blocked until the dialog goes.
        Send({{"id", nextId_++},
              {"method", "Page.handleJavaScriptDialog"},
              {"params", {{"accept", false}}},
              {"sessionId", session_}});
    } else if (method == "Page.loadEventFired") {
        loaded_ = true;
    }
}

json HeadlessBrowser::Call(const std::string& method, json params, bool toPage) {
    const int id = nextId_++;
    json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
    if (toPage) {
        message["sessionId"] = session_;
    }
    Send(message);
    // One deadline covers the whole wait; events arriving meanwhile do not extend it.
    const auto deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
    for (;;) {
        const json reply = Receive(deadline);
        if (!reply.contains("id")) {
            Notice(reply);
            continue;
        }
        if (reply["id"] != id) {
            continue;  // the answer to a dialog dismissal
        }
        if (reply.contains("error")) {
            throw std::runtime_error(method + " failed: " + reply["error"].dump());
        }
        return reply.value("result", json::object());
    }
}

void HeadlessBrowser::Open(const std::string& url) {
    // Cleared before navigating, because the load event may arrive while Call still waits for its
    // answer. Clearing it afterwards could lose that event and leave the loop below waiting until
    // the deadline.
    loaded_ = false;
    const json navigated = Call("Page.navigate", {{"url", url}});
    if (navigated.contains("errorText")) {
        throw std::runtime_error("cannot open " + url + ": " + navigated["errorText"].dump());
    }
    const auto deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
    while (!loaded_) {
        const json message = Receive(deadline);
        if (!message.contains("id")) {
            Notice(message);
        }
    }
}

json HeadlessBrowser::Evaluate(const std::string& expression) {
    const json result =
        Call("Runtime.evaluate",
             {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}});
    // A script that throws still yields a successful reply with the details inside, so the error
    // check in Call does not catch it.
    if (result.contains("exceptionDetails")) {
        throw std::runtime_error("the page's script threw: " + result["exceptionDetails"].dump());
    }
    // A result without a value, such as undefined, becomes JSON null.
    return result["result"].value("value", json());
}

void HeadlessBrowser::Click(double x, double y) {
    // Moves the pointer there first, as a real mouse would, so the page sees the hover before the
    // press.
    Call("Input.dispatchMouseEvent", {{"type", "mouseMoved"}, {"x", x}, {"y", y}});
    for (const char* type : {"mousePressed", "mouseReleased"}) {
        Call("Input.dispatchMouseEvent",
             {{"type", type}, {"x", x}, {"y", y}, {"button", "left"}, {"clickCount", 1}});
    }
}

std::string HeadlessBrowser::Screenshot() {
    const json shot = Call("Page.captureScreenshot", {{"format", "png"}});
    // The image travels as Base64 inside the JSON; the caller gets the raw PNG bytes.
    const auto bytes = DecodeBase64(shot["data"].get<std::string>());
    if (!bytes) {
        throw std::runtime_error("the screenshot is not Base64");
    }
    return *bytes;
}

}  // namespace SkyrimVR_Korvane::testing
