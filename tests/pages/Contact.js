// A page listing contacts: it signs in with MOSSEL_CREDENTIAL, names the account of the contact cache
// (MOSSEL_ACCOUNTNUM), checks the cloud account ("check: " with the code and whether a token came),
// and asks for MOSSEL_ACTION ("listContactByUserId" or "listContactTypeByUserId") with a query of 50
// rows. It prints the method's answer ("list: "), then each contact ("contact: id|name|spell|groups|
// mobiles|notes|emails|flags") or type ("type: id|name") that arrives. MOSSEL_AASTOKEN, when set, is
// the account-server token the check uses ("refused: " says whether a refusal came with a message). With MOSSEL_NO_LIST set it ends
// after the answer, as no list will come; otherwise when the list has arrived. 0 when all went so.
var app = host.create("mossel.XApplication.1");
var login = host.create("mossel.XLogin.1");
var contact = host.create("mossel.XContact.1");
var credential = host.env("MOSSEL_CREDENTIAL");

function check(what, value, expected) {
    if (value !== expected) {
        host.log(what + ": " + value + ", not " + expected);
        host.exit(3);
        throw new Error(what);
    }
}

function texts(list) {
    return (list || []).join(",");
}

app.initInstance(true);
check("login", login.loginByChirrupCredential(credential, ""), 0);
contact.AccountNum = host.env("MOSSEL_ACCOUNTNUM");
if (host.env("MOSSEL_AASTOKEN"))
    contact.AASToken = host.env("MOSSEL_AASTOKEN");
var opened = contact.CheckNimbraAccountOpened();
host.log("check: " + opened + " token " + (contact.getAuthToken("") ? "given" : "none"));
if (opened !== 0)
    host.log("refused: " + (contact.ErrMsg ? "with a message" : "without a message"));

contact.onListContactOrTypeByUserId = function (code, result) {
    host.log("result: " + code + " " + result.result);
    (result.listFriend || []).forEach(function (f) {
        host.log("contact: " + [f.contactId, f.friendName, f.nameSpell, texts(f.typeIdList), texts(f.mobile),
                                 texts(f.note2), texts(f.email), f.blackFlag + f.commonlyFlag, f.updateTime].join("|"));
    });
    (result.dataList || []).forEach(function (t) { host.log("type: " + t.typeId + "|" + t.typeName); });
    host.later(function () {
        app.exitInstance();
        host.exit(0);
    });
};
var query = host.create("mossel.XContactOrTypeQueryString.1");
query.offset = "0";
query.rowCount = "50";
var answer = contact.listContactOrTypeByUserId("", "", "", host.env("MOSSEL_ACTION"), query);
host.log("list: " + answer);
if (host.env("MOSSEL_NO_LIST")) {
    app.exitInstance();
    host.exit(0);
}
