#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace SkyrimVR_Korvane::testing {

// A real headless Chromium, driven over its DevTools pipe (no network, no port): opens a page,
// evaluates script in it, takes screenshots, and notes every uncaught script error and every
// dialog (alert, confirm, prompt) the page raises. Dialogs are dismissed at once.
class HeadlessBrowser {
public:
    static constexpr std::chrono::seconds kDefaultTimeout{60};

    // The browser program: $KORVANE_CHROMIUM when set, else /usr/bin/chromium; empty when
    // neither exists.
    static std::string ChromiumPath();

    // Starts the browser with a fresh profile and one page of `width` x `height` CSS pixels.
    // Throws std::runtime_error when it cannot.
    explicit HeadlessBrowser(int width = 1400, int height = 1000);
    ~HeadlessBrowser();  // closes the browser and waits for it to end
    HeadlessBrowser(const HeadlessBrowser&) = delete;
    HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

    // Opens `url` and waits for the page's load event.
    void Open(const std::string& url);
    // Evaluates `expression` in the page, awaiting a promise it yields, and returns its value.
    // Throws std::runtime_error when the expression throws.
    nlohmann::json Evaluate(const std::string& expression);
    // Clicks with the mouse at page coordinates (CSS pixels, viewport-relative).
    void Click(double x, double y);
    // A PNG of the viewport.
    std::string Screenshot();

    const std::vector<std::string>& Exceptions() const { return exceptions_; }
    const std::vector<std::string>& Dialogs() const { return dialogs_; }

    // Sends one DevTools command to the page (or to the browser) and returns its result.
    nlohmann::json Call(const std::string& method, nlohmann::json params = nlohmann::json::object(),
                        bool toPage = true);

private:
    void Send(const nlohmann::json& message);
    // The next message; throws on timeout or when the browser has gone.
    nlohmann::json Receive(std::chrono::steady_clock::time_point deadline);
    void Notice(const nlohmann::json& event);

    pid_t pid_ = -1;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    std::string profile_;
    std::string received_;
    int nextId_ = 1;
    std::string session_;
    bool loaded_ = false;
    std::vector<std::string> exceptions_;
    std::vector<std::string> dialogs_;
};

// The file: URL of a local path.
std::string FileUrl(const std::string& path);

}  // namespace SkyrimVR_Korvane::testing
