// CMmsFolder: where the MMS parts of a fetched message are saved (CIMsg::BeginParseAttachment):
// Documents/Nimbra/<account>/MMS/<msgID>/<part name>, Documents being the user's documents folder.
//
// The message id and the part's name come from the server and the account from the sign-in; none of
// them may lead out of the account's MMS folder. Each is reduced to one safe path component (SafeName),
// and before a file is written the folder it goes into is resolved (links included) and must lie inside
// the resolved MMS folder (PartPath). Called on whichever thread parses the reply.
#pragma once

#include <string>

class CMmsFolder
{
public:
    CMmsFolder() = delete;

    // Documents/Nimbra/<account>/MMS; "" when the documents folder is not known.
    static std::string Root(const std::string& account);
    // Creates each missing level of Root(account)/<msgID> (the documents folder too); true with folder
    // set, false when a level cannot be made a folder. Levels that exist are reused as they are.
    static bool Make(const std::string& account, const std::string& msgID, std::string& folder);
    // The file of one part inside folder (a folder Make gave): folder/<safe name>, the name falling back
    // to "attachment-<sn>". False when folder, links resolved, does not lie inside its MMS folder.
    static bool PartPath(const std::string& folder, const std::string& name, const std::string& sn,
                         std::string& path);

    // name as one path component: "/", "\" and control characters become "_", leading dots become "_"
    // (no hidden or special entries), at most 255 bytes (the extension kept); fallback when nothing of
    // name is left or it is "." or "..".
    static std::string SafeName(const std::string& name, const std::string& fallback);
    // True when the folder holding path resolves to a folder strictly inside root (resolved too).
    static bool IsInside(const std::string& root, const std::string& path);
};
