// A page working with backed-up messages: it signs in with MOSSEL_CREDENTIAL ("user;token;deviceId"),
// has two malformed backups refused ("refused: " lines), backs one message up, lists the account's
// messages ("list: " lines), reads the new one ("read: "), marks it read ("status: "), deletes it by id
// alone ("deleted: ") and then exports every message to MOSSEL_EXPORT ("export: " lines; a second
// export started meanwhile is refused with -1). It ends with 0 when every step answered as it should.
var app = host.create("mossel.XApplication.1");
var login = host.create("mossel.XLogin.1");
var message = host.create("mossel.XMessage.1");
var credential = host.env("MOSSEL_CREDENTIAL");
var account = credential.split(";")[0];
var backedUp = "";

function check(what, value, expected) {
    if (value !== expected) {
        host.log(what + ": " + value + ", not " + expected);
        host.exit(3);
        throw new Error(what);
    }
}

function refused(what, call) {
    var answer;
    try {
        answer = call();
    } catch (e) {
        host.log("refused: " + what);
        return;
    }
    check(what + " accepted with", answer, "an error");
}

// getUniMsg's selection: every message of the account, newest first, positions first..last.
function list(first, last) {
    return message.getUniMsg(account, "", 0, -1, 0, "", -1, 1, -1, first, last, "", "", "", "", -1, "", "", 0, 0);
}

app.initInstance(true);
check("login", login.loginByChirrupCredential(credential, ""), 0);

refused("a number as the message", function () { return message.addUniMsg(5, 0); });
var odd = host.create("mossel.XUniMsg.1");
odd.ctnLst = [7];
refused("a number among the parts", function () { return message.addUniMsg(odd, 0); });

message.onAddUniMsg = function (code, result) {
    check("addUniMsg code", code, 0);
    backedUp = result.msgID;
    host.log("added: " + (backedUp.length > 0));
    check("getUniMsg", list(1, 200), 0);
};
message.onGetUniMsg = function (code, set) {
    check("getUniMsg code", code, 0);
    host.log("list: count " + set.count);
    (set.msgLst || []).forEach(function (m) {
        if (m.msgID === backedUp)
            host.log("list: " + m.ttl + " from " + m.snd + " at " + m.t);
    });
    check("getUniMsgByID", message.getUniMsgByID(account, backedUp), 0);
};
message.onGetUniMsgByID = function (code, detail) {
    check("getUniMsgByID code", code, 0);
    var m = detail.uniMsgDtlWithAtt.uniMsg;
    host.log("read: " + m.msgID.length + " " + m.ttl + " to " + m.rcv);
    check("setMsgStatus", message.setMsgStatus(account, [backedUp], 1, 0, 0, 0), 0);
};
message.onSetMsgStatus = function (code) {
    host.log("status: " + code);
    check("delUniMsg", message.delUniMsg(account, undefined, [backedUp]), 0);
};
message.onDelUniMsg = function (code) {
    host.log("deleted: " + code);
    var exports = 0;
    message.onExportUniMsg = function (result) {
        host.log("export: ended " + result);
        if (++exports > 1)
            return;
        host.later(function () {
            app.exitInstance();
            host.exit(0);
        });
    };
    var args = [host.env("MOSSEL_EXPORT"), 100, account, "", 0, -1, 0, "", -1, 0, -1, 7, 9, "", "", "", "", -1, "", "", 0, 0];
    check("exportUniMsg", message.exportUniMsg.apply(message, args), 0);
    host.log("export: again " + message.exportUniMsg.apply(message, args));
};

var msg = host.create("mossel.XUniMsg.1");
msg.rcv = "13800000001";
msg.snd = account;
msg.ttl = "晚上见";
msg.txt = "晚上见";
msg.t = "20250102030405";
msg.mType = 0;
msg.txtType = 3;
msg.ctnLst = [];
check("addUniMsg", message.addUniMsg(msg, 1), 0);
