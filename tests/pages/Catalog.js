// A page reading the cloud disk: it starts the server, signs in with the credential MOSSEL_CREDENTIAL
// ("user;token;deviceId"), prints the whole folder tree ("tree: " lines, two spaces a level), lists the
// root folder's entries 1..200 ("ls: " lines, with the page counts) and removes two IDs and then none
// from the recycle bin ("virtualRemove: " with each result code). It ends with 0 when every request was
// sent and answered with code 0 where a code 0 is due.
var app = host.create("mossel.XApplication.1");
var login = host.create("mossel.XLogin.1");
var catalog = host.create("mossel.XCatalog.1");
var credential = host.env("MOSSEL_CREDENTIAL");
var account = credential.split(";")[0];
var root = "00019700101000000001";
var recycleBin = "00019700101000000054";

function check(what, value, expected) {
    if (value !== expected) {
        host.log(what + ": " + value + ", not " + expected);
        host.exit(3);
        throw new Error(what);
    }
}

function printNode(node, depth) {
    host.log("tree: " + "  ".repeat(depth) + node.catalogName);
    var children = node.childNodeList;
    if (children)
        for (var i = 0; i < children.length; ++i)
            printNode(children[i], depth + 1);
}

app.initInstance(true);
check("login", login.loginByChirrupCredential(credential, ""), 0);
check("account", login.account, account);

catalog.onGetWholeCatalog = function (code, node) {
    check("getWholeCatalog code", code, 0);
    printNode(node, 0);
    check("ls", catalog.ls(account, root, "", -1, 0, 0, 0, 0, 1, 200, ""), 0);
};
catalog.onLs = function (code, result) {
    check("ls code", code, 0);
    var folders = result.catalogList || [];
    var files = result.contentList || [];
    host.log("ls: nodeCount " + result.nodeCount + ", folders " + folders.length + ", files " + files.length);
    folders.forEach(function (f) { host.log("ls: folder " + f.catalogName); });
    files.forEach(function (f) { host.log("ls: file " + f.contentName + " " + f.contentSize); });
    check("virtualRemove", catalog.virtualRemove(account, recycleBin, ["a", "b"], undefined, 2), 0);
};
var removals = 0;
catalog.onVirtualRemove = function (code) {
    host.log("virtualRemove: " + code);
    if (++removals === 1) {
        check("second virtualRemove", catalog.virtualRemove(account, recycleBin, undefined, undefined, 2), 0);
        return;
    }
    app.exitInstance();
    host.exit(0);
};
check("getWholeCatalog", catalog.getWholeCatalog(account), 0);
