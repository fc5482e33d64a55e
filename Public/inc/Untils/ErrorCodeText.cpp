// The result-code texts and their lookup (ErrorCodeText.h).
#include "Public/inc/Untils/ErrorCodeText.h"

#include <map>
#include <mutex>

namespace {

// Both the text of the listed codes that have none of their own and the answer for a code in
// neither table. A caller therefore can't tell the two cases apart, and HasLoginErrorCodeText
// relies on that: it compares with these bytes, so a table entry that spells the same text by hand
// also counts as having none of its own.
constexpr char kDefaultText[] = "系统异常,请稍后重试";

// One row of the tables below. The rows are constant data that InitErrorCodeText copies into the
// maps; lookups search the maps and not these arrays, so a new row takes effect only through
// AddTable.
struct tagCodeText
{
    // Written in full, as the server sends it; AddTable shortens it to its key. Nine digits fit a
    // 32-bit int, whose largest value is 2147483647.
    int code;
    // Must not be null, because a std::string is built from it when the row enters a map.
    const char* text;
};

// Common codes, completing both maps. In each table the codes with a text of their own come first,
// then those that show the default text: they belong to the table, and a lookup finds the same text
// with or without them.
const tagCodeText kCommonTable[] = {
    {0, "成功"},         {-10, "网络不给力,请稍后再试"},
    {-2, kDefaultText},  {-1, kDefaultText},
    {-11, kDefaultText}, {-12, kDefaultText},
    {-13, kDefaultText}, {-14, kDefaultText},
    {-15, kDefaultText}, {-16, kDefaultText},
    {-17, kDefaultText}, {-18, kDefaultText},
    {-19, kDefaultText}, {-20, kDefaultText},
    {-50, kDefaultText},
};

// Results of the account server's requests.
const tagCodeText kLoginTable[] = {
    {200050401, "用户名或密码错误"},
    {200050501, "系统异常，请重新登录"},
    {9107, "您的帐号暂被锁定，请30分钟后再尝试登陆"},
    {9108, "您的帐号暂被锁定，请30分钟后再尝试登陆"},
    {9109, "您的帐号暂被锁定，请30分钟后再尝试登陆"},
    {9430, "账号不存在"},
    {9431, "账号不可用"},
    {9432, "密码错误"},
    {9434, "客户端版本过低,请升级为最新版本"},
    {9435, "验证码无效,请重新输入"},
    {9439, "动态密码不正确,请重新输入"},
    {9439, "动态密码不正确,请重新输入"}, // stands twice in the table
    {9440, "密码过于简单,为了保障您的帐号安全,请重置密码"},
    {9441, "验证码不正确,请重新输入"},
    {9442, "验证码已失效,请重新获取"},
    {9448, "请使用动态密码登录"},
    {200059504, "请获取图形验证码后重试"},
    {200059505, "登录失败次数达上限，帐号被锁定，请24小时后再试"},
    {200059508, "获取验证码次数达到今日上限"},
    {200050404, "帐号已注销,您可以在注销24小时后重新注册"},
    {200050405, "登陆受限,请稍后重试"},
    {200050408, "请开通通行证后重试"},
    {200050411, "未绑定手机号码,请绑定手机号码后重试"},
    {200050412, "通行证不存在或密码错误"},
    {200050414, "Chirrup认证成功"},
    {200050415, "Chirrup帐号不存在或密码错误"},
    {200050416, "用户绑定的手机号码已存在"},
    {200050420, "您的帐号被冻结,请稍后再试"},
    {200050421, "您不是Harnwick用户,暂不支持开通该业务"},
    {200050422, "图形验证错误,请重新输入"},
    {200050423, "请获取图形验证码后重试"},
    {200050424, "用户正在更换Chirrup号,暂时不能登陆"},
    {200050425, "用户已启用新的Chirrup号,当前Chirrup号已停止使用"},
    {200050432, "您已关闭Brindle业务，如需使用请重新开启。"},
    {200050400, kDefaultText},
    {200050500, kDefaultText},
    {200050502, kDefaultText},
    {200050503, kDefaultText},
    {9101, kDefaultText},
    {9103, kDefaultText},
    {9104, kDefaultText},
    {9105, kDefaultText},
    {9106, kDefaultText},
    {9110, kDefaultText},
    {9436, kDefaultText},
    {9445, kDefaultText},
    {9446, kDefaultText},
    {9447, kDefaultText},
    {9501, kDefaultText},
    {9502, kDefaultText},
    {9503, kDefaultText},
    {9504, kDefaultText},
    {200059506, kDefaultText},
    {200059507, kDefaultText},
    {4005, kDefaultText},
    {4006, kDefaultText},
    {4999, kDefaultText},
    {200050402, kDefaultText},
    {200050403, kDefaultText},
    {200050406, kDefaultText},
    {200050407, kDefaultText},
    {200050409, kDefaultText},
    {200050410, kDefaultText},
    {200050417, kDefaultText},
    {200050418, kDefaultText},
    {200050419, kDefaultText},
    {200050426, kDefaultText},
};

// Results of folder, file, share, upload and download requests.
const tagCodeText kGeneralTable[] = {
    {9541, "您的号码已停机,暂时无法使用Brindle业务"},
    {204009108, "文件名过长或格式不正确，请修改后重试"},
    {204009134, "文件名不符合规范,请修改后重试"},
    {204009151, "文件名不符合规范,请修改后重试"},
    {204009152, "账号不符合规范,请修改后重试"},
    {204009154, "内容评论数超过系统限制"},
    {204009156, "目录名称不符合规范,请修改后重试"},
    {204009158, "评论内容不符合规范,请修改后重试"},
    {204009403, "文件夹层数已经达到系统允许的最大值"},
    {204009404, "父目录不存在"},
    {204009405, "文件名已存在,请重新输入"},
    {204009406, "目录不存在"},
    {204009409, "用户没有下载权限"},
    {204009412, "当前用户无评论权限"},
    {204009424, "空间不足,请扩容或删除不使用文件！"},
    {204009425, "下载内容到网盘失败"},
    {204009430, "用户号码已经存在"},
    {204009450, "单次共享或取消共享的内容数超过最大值"},
    {204009457, "不允许在同一目录内移动内容或目录"},
    {204009459, "一级目录、消息目录或隐藏目录不允许被修改"},
    {204009462, "网盘默认目录不能移动"},
    {204009463, "草稿箱消息不能移动"},
    {204009465, "移动目录层数超过目标目录支持最大层数"},
    {204009466, "不允许下载内容到消息目录或公开区目录"},
    {204009470, "文件名含有敏感词，请修改后重试"},
    {204009477, "不允许在同一目录下复制内容"},
    {204009478, "不允许将内容复制到消息目录下"},
    {204009482, "待关注用户已是关注者"},
    {204009484, "关注者总数超过系统限制"},
    {204009486, "关注内容不存在"},
    {204009490, "取消内容公开失败"},
    {204009496, "待复制的目录不能和目标目录或目标目录的父目录相同"},
    {204009499, "待复制目录和目标目录在同一个目录下,不能复制"},
    {204009501, "待复制目录和目标目录的一级目录同名"},
    {204009502, "一级目录不能复制"},
    {204009503, "备份消息目录,转接消息目录不能被复制"},
    {204009504, "复制或移动目录层数超过目标目录支持最大层数,不能复制"},
    {204009505, "目标目录是备份消息目录或转接消息目录,不能复制"},
    {204009506, "目标目录是隐藏目录,不能复制"},
    {204009507, "空间不足,请扩容或删除不使用文件"},
    {204009511, "提取码不存在"},
    {204009512, "设置公开失败"},
    {204009513, "文件名已存在，请重新输入"},
    {204009514, "目标目录是隐藏目录，不能移动"},
    {204009515, "系统不允许移动一级目录或隐藏目录"},
    {204009516, "系统不允许复制隐藏目录"},
    {204009517, "固定目录或一级目录不能删除"},
    {204009518, "系统不允许删除隐藏目录"},
    {204009519, "系统不允许删除消息目录"},
    {204009531, "快捷方式不能再创建快捷方式"},
    {204009532, "播放列表下不能创建子目录"},
    {204009535, "添加快捷方式的目录不是系统级播放列表目录下的子目录"},
    {204009538, "单次设置的共享接收者数超过最大值"},
    {204009655, "系统不允许在同一目录下移动消息"},
    {204006959, "每天公开文件的次数超过系统限制"},
    {204006960, "单次公开文件的数量超过系统限制"},
    {204019804, "彩信只允许携带一个附件"},
    {204029118, "文件名没有后缀"},
    {204029400, "文件不存在"},
    {204029401, "删除文件失败"},
    {204029402, "保存文件失败"},
    {204029410, "批量上传的文件数超过系统限制"},
    {204029411, "批量上传的文件总大小系统限制"},
    {204029412, "生成小缩略图失败"},
    {204029503, "离线下载失败"},
    {204029999, "网络繁忙,请稍后重试"},
    {204008601, kDefaultText},
    {204009100, kDefaultText},
    {204009101, kDefaultText},
    {204009102, kDefaultText},
    {204009104, kDefaultText},
    {204009114, kDefaultText},
    {204009116, kDefaultText},
    {204009133, kDefaultText},
    {204009136, kDefaultText},
    {204009137, kDefaultText},
    {204009142, kDefaultText},
    {204009144, kDefaultText},
    {204009145, kDefaultText},
    {204009146, kDefaultText},
    {204009157, kDefaultText},
    {204009159, kDefaultText},
    {204009164, kDefaultText},
    {204009172, kDefaultText},
    {204009188, kDefaultText},
    {204009199, kDefaultText},
    {204009400, kDefaultText},
    {204009407, kDefaultText},
    {204009408, kDefaultText},
    {204009411, kDefaultText},
    {204009421, kDefaultText},
    {204009426, kDefaultText},
    {204009427, kDefaultText},
    {204009428, kDefaultText},
    {204009431, kDefaultText},
    {204009438, kDefaultText},
    {204009447, kDefaultText},
    {204009448, kDefaultText},
    {204009464, kDefaultText},
    {204009467, kDefaultText},
    {204009483, kDefaultText},
    {204009488, kDefaultText},
    {204009491, kDefaultText},
    {204009495, kDefaultText},
    {204009500, kDefaultText},
    {204009508, kDefaultText},
    {204009575, kDefaultText},
    {204009589, kDefaultText},
    {204009593, kDefaultText},
    {204009595, kDefaultText},
    {204009612, kDefaultText},
    {204009638, kDefaultText},
    {204009666, kDefaultText},
    {204009667, kDefaultText},
    {204009680, kDefaultText},
    {204009681, kDefaultText},
    {204009682, kDefaultText},
    {204009700, kDefaultText},
    {204009789, kDefaultText},
    {204009792, kDefaultText},
    {204009900, kDefaultText},
    {204009999, kDefaultText},
    {204006961, kDefaultText},
    {204010501, kDefaultText},
    {204019802, kDefaultText},
    {204019803, kDefaultText},
    {204019805, kDefaultText},
    {204019806, kDefaultText},
    {204019807, kDefaultText},
    {204019809, kDefaultText},
    {204019810, kDefaultText},
    {204020401, kDefaultText},
    {204020500, kDefaultText},
    {204020501, kDefaultText},
    {20402100, kDefaultText},
    {204021001, kDefaultText},
    {204021002, kDefaultText},
    {204021003, kDefaultText},
    {204021004, kDefaultText},
    {204021005, kDefaultText},
    {204028101, kDefaultText},
    {204028104, kDefaultText},
    {204028105, kDefaultText},
    {204028107, kDefaultText},
    {204028109, kDefaultText},
    {204028110, kDefaultText},
    {204028112, kDefaultText},
    {204028116, kDefaultText},
    {204028117, kDefaultText},
    {204028118, kDefaultText},
    {204028119, kDefaultText},
    {204029000, kDefaultText},
    {204029021, kDefaultText},
    {204029101, kDefaultText},
    {204029102, kDefaultText},
    {204029104, kDefaultText},
    {204029105, kDefaultText},
    {204029106, kDefaultText},
    {204029107, kDefaultText},
    {204029108, kDefaultText},
    {204029109, kDefaultText},
    {204029111, kDefaultText},
    {204029112, kDefaultText},
    {204029113, kDefaultText},
    {204029114, kDefaultText},
    {204029115, kDefaultText},
    {204029116, kDefaultText},
    {204029119, kDefaultText},
    {204029120, kDefaultText},
    {204029121, kDefaultText},
    {204029122, kDefaultText},
    {204029123, kDefaultText},
    {204029124, kDefaultText},
    {204029125, kDefaultText},
    {204029127, kDefaultText},
    {204029128, kDefaultText},
    {204029129, kDefaultText},
    {204029131, kDefaultText},
    {204029132, kDefaultText},
    {204029133, kDefaultText},
    {204029137, kDefaultText},
    {204029324, kDefaultText},
    {204029404, kDefaultText},
    {204029406, kDefaultText},
    {204029413, kDefaultText},
    {204029414, kDefaultText},
    {204029501, kDefaultText},
    {204029506, kDefaultText},
    {204029507, kDefaultText},
    {204029508, kDefaultText},
};

using CodeTextMap = std::map<int, std::string>;

// Guards both maps, during the fill as well as during each lookup. It isn't recursive, so code
// that already holds it must not call Lookup or one of the public functions here.
std::mutex g_textLock;
// Filled from kGeneralTable and then kCommonTable. Its keys are the shortened codes from KeyOf,
// never the nine-digit ones.
CodeTextMap g_generalTexts;
// Filled from kLoginTable and then kCommonTable. It is kept apart from the general map because the
// answer depends on which one is asked: 9432 has a password text here, while the general map
// doesn't know it and gives the default.
CodeTextMap g_loginTexts;

// The key of a code: its last five digits, with the code's sign (C++ division truncates toward zero).
int KeyOf(int code)
{
    // For example 200050401 becomes 50401 and 204009405 becomes 9405, while 9432 and -10 stay as
    // they are. Codes that differ only above the last five digits share a key, so two such rows in
    // one map would compete and the first one added would stay.
    return code % 100000;
}

// Earlier entries win: a key already present is not replaced.
template <size_t N> void AddTable(CodeTextMap& map, const tagCodeText (&table)[N])
{
    // Takes no lock itself; the caller must hold g_textLock. emplace leaves an existing key alone,
    // which is why the second 9439 row of the login table has no effect and why the order of the
    // AddTable calls decides which table wins.
    for (const tagCodeText& entry : table)
        map.emplace(KeyOf(entry.code), entry.text);
}

// Searches for the code as given, then for its shortened key, and falls back to the default text.
// With 204009405 the first search misses, since no stored key has more than five digits, and the
// second finds 9405. An unfilled map goes the same way and ends at the default.
std::string Lookup(const CodeTextMap& map, int code)
{
    // Held until the result has been built, so the caller gets its own copy of the text and keeps
    // no reference into the map once the lock is released.
    std::lock_guard<std::mutex> lock(g_textLock);
    auto found = map.find(code);
    // For a code between -99999 and 99999 this repeats the first search with the same key, and so
    // misses again.
    if (found == map.end())
        found = map.find(KeyOf(code));
    return found == map.end() ? std::string(kDefaultText) : found->second;
}

} // namespace

// Calling it again is harmless: the work is skipped once both maps hold entries.
void InitErrorCodeText()
{
    std::lock_guard<std::mutex> lock(g_textLock);
    // Tested under the lock, so that of two threads calling at once the second waits and then
    // finds the maps filled. If just one map has entries, all four calls below run, and emplace
    // keeps what is there.
    if (!g_generalTexts.empty() && !g_loginTexts.empty())
        return;
    AddTable(g_generalTexts, kGeneralTable);
    // Added after the general table, so that a specific row would win over a common one with the
    // same key.
    AddTable(g_generalTexts, kCommonTable);
    AddTable(g_loginTexts, kLoginTable);
    // The same order for the login map. This is also what gives it texts for 0 and -10, which
    // kLoginTable doesn't list.
    AddTable(g_loginTexts, kCommonTable);
}

// A code that only the login table lists, such as 9432, gets the default text here.
std::string GetErrorCodeText(int code)
{
    return Lookup(g_generalTexts, code);
}

// A code that only the general table lists, such as 9541, gets the default text here.
std::string GetLoginErrorCodeText(int code)
{
    return Lookup(g_loginTexts, code);
}

// Judges by the text found and not by whether the code is listed: 9432 gives true, 9101 is in the
// table with the default text and gives false, as does an unknown code. 0 and -10 give true
// through the common table. Before InitErrorCodeText the answer is false for every code.
bool HasLoginErrorCodeText(int code)
{
    // Compares the characters, not the pointers, because Lookup returns a std::string.
    return Lookup(g_loginTexts, code) != kDefaultText;
}
