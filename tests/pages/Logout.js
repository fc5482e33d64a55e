// Logout as a page starts it. MOSSEL_STANDALONE "1": only the page's onLogout runs and the host window
// stays as it was. Otherwise the host window is hidden and closed (the program ends with 0) and the
// host program starts again; that next run says so and ends with 0.
if (host.generation > 0) {
    host.log("restarted, generation " + host.generation);
    host.exit(0);
} else {
    var standalone = host.env("MOSSEL_STANDALONE") === "1";
    var app = host.create("mossel.XApplication.1");
    var login = host.create("mossel.XLogin.1");
    var frame = host.create("mossel.XMainFrame.1");
    app.initInstance(standalone);
    frame.hwnd = host.window;
    login.onLogout = function (code) {
        host.log("onLogout " + code);
        host.later(function () {
            // Reached only when the host was not closed.
            var log = host.windowLog(host.window);
            host.log("window log: " + JSON.stringify(log));
            host.exit(standalone && code === 0 && log.length === 0 ? 0 : 5);
        });
    };
    var immediate = login.logout();
    if (immediate !== 0)
        host.exit(4);
}
