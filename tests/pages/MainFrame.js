// The main frame as a page uses it: the host window's operations, in order, reach the host's window
// log; sendNotify answers the page's onNotify; hwnd unset or unknown reaches nobody. Exit code 0 when
// everything held, otherwise the number of the first check that failed.
var app = host.create("mossel.XApplication.1");
var frame = host.create("mossel.XMainFrame.1");
var failed = 0;
function check(n, ok, what) {
    if (!ok && !failed) {
        failed = n;
        host.log("check " + n + " failed: " + what);
    }
}

app.initInstance(true);
frame.hwnd = 0;
frame.minimum();
check(1, host.windowLog(1).length === 0, "minimum before hwnd is set reached a window");
frame.hwnd = 77;
frame.maximum();
check(2, host.windowLog(1).length === 0, "a window the host does not know got a message");

check(3, frame.sendNotify("a", "b") === 0, "sendNotify without onNotify");
var seen = [];
frame.onNotify = function (name, val) {
    seen.push(name + "=" + val);
    return 7;
};
check(4, frame.sendNotify("名字", "值") === 7, "sendNotify with an onNotify returning 7");
check(5, seen.length === 1 && seen[0] === "名字=值", "onNotify's arguments: " + seen);
frame.onNotify = function () { return "text"; };
check(6, frame.sendNotify("a", "b") === 0, "a text answer is 0");

frame.hwnd = host.window;
check(7, frame.hwnd === host.window, "hwnd reads back");
frame.minimum();
frame.maximum();
frame.restore();
frame.close();
frame.minimum2tray();
frame.destroy();
frame.logout();
var expected = ["minimize (lParam 0)", "maximize", "restore", "close", "minimize to tray (lParam 1)",
                "destroy (1224)", "logout (1234)"];
var log = host.windowLog(1);
check(8, JSON.stringify(log) === JSON.stringify(expected), "the window's log: " + log);
frame.hwnd = 0;
app.exitInstance();
host.exit(failed);
