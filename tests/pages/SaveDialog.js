// The save dialog as a page shows it. MOSSEL_SAVE_ANSWER is the path the person picks ("" cancels);
// the page prints what getSaveFileName gave ("saved: <path>") and ends with 0.
var app = host.create("mossel.XApplication.1");
app.initInstance(true);
host.answerSaveDialog(host.env("MOSSEL_SAVE_ANSWER"));
var path = app.getSaveFileName(host.env("MOSSEL_SAVE_DIR"), "report.txt",
                               "Text files\0*.txt;*.log\0All files\0*.*\0\0");
host.log("saved: " + path);
app.exitInstance();
host.exit(0);
