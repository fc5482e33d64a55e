// GET /web/<page>: the service's web pages that the program's menu entries and links open in a browser
// (its web site, recycle bin, timeline, share management, search, help centre, and the login window's
// forgotten-password and registration pages). The local cloud has no web site: each answers a plain
// page that says what it stands for. The query (the token, the pass id, the check value) is not shown.
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/Interfaces.h"

namespace localcloud {

namespace {

constexpr struct
{
    const char* path;
    const char* title;
} kPages[] = {
    {"/web/main", "Brindle网站"},         {"/web/recycle", "回收站"},       {"/web/timeline", "时光"},
    {"/web/share", "分享管理"},           {"/web/search", "搜索"},          {"/web/help", "帮助中心"},
    {"/web/findpsw", "忘记密码"},         {"/web/register", "注册帐号"},
};

} // namespace

void RegisterWebPages(CRouter& router, CCloud&)
{
    for (const auto& page : kPages) {
        const std::string title = page.title;
        router.Add("GET", page.path, EAuth::None, [title](CRequest&, CReply& reply) {
            reply.Text(200,
                       "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
                           "</title></head><body><h1>" + title +
                           "</h1><p>本地云（local cloud）没有网站：这一页代替服务的“" + title +
                           "”页面。</p></body></html>",
                       "text/html; charset=utf-8");
        });
    }
}

} // namespace localcloud
