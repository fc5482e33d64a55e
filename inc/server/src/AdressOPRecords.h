// Request and result records of the open platform's address book (CIAdressOP): the token exchange,
// contact groups and contacts. Texts are in the system code page; a result record starts at the
// values the readers treat as "nothing read yet" (error_code -1).
#pragma once

#include "inc/server/src/ServerDefine.h"

#include <string>
#include <vector>

// authGetToken reads nothing of its request; callers pass any instance.
struct tagAuthGetTokenParam
{
};

struct tagAuthGetTokenRet : tagRetHead
{
    int error_code = -1;
    std::string error_msg; // not filled by the token reader
    std::string access_token;
    std::string access_secret;
    int expire_time = 0; // lifetime as the platform states it
};

// groupGetList reads nothing of its request; callers pass any instance.
struct tagGroupGetListParam
{
};

struct tagGroupInfo
{
    std::string groupId;
    int isFake = 0;
    int totalCount = 0;
    std::string contactUserId;
    std::string groupName;
    std::string createTime;
};

struct tagGroupGetListRet : tagRetHead
{
    int error_code = -1;
    std::string error_msg;
    std::vector<tagGroupInfo> groups; // in reply order
};

// Every non-empty field goes out as the JSON member of the same name (see itemGetList).
struct tagItemGetListParam
{
    std::string ccEnable;
    std::string matchHint;
    std::string filterChar;
    std::string hasMobile;
    std::string hasEmail;
    std::string operator_; // the member "operator"
    std::string commonFlag;
    std::string dataFromFlag;
    std::string syncMobileFlag;
    std::string blackFlag;
    std::vector<std::string> contactIds;
    std::vector<std::string> groupIds;
    std::string withGroup;
    std::string offset;
    std::string rowCount;
    std::string sort;
};

// One contact. Every number list holds normalised numbers (at most the last 11 digits); mobile holds
// the contact's mobile numbers followed by those of the fifteen other kinds.
struct tagItemInfo
{
    std::string contactId;
    std::vector<int> groups;
    std::string name; // the display name, at most 100 bytes, cut on a character boundary
    std::vector<std::string> mobile;
    std::vector<std::string> note;
    std::string szNameSpell; // pinyin of name, empty without a dictionary
    std::string familyName;
    std::string givenName;
    std::string nickName;
    std::string middleName;
    std::vector<std::string> workMobile;
    std::vector<std::string> homeMobile;
    std::vector<std::string> otherMobile;
    std::vector<std::string> iphone;
    std::vector<std::string> tel;
    std::vector<std::string> workTel;
    std::vector<std::string> homeTel;
    std::vector<std::string> otherTel;
    std::vector<std::string> shortTelNum;
    std::vector<std::string> carTel;
    std::vector<std::string> fax;
    std::vector<std::string> workFax;
    std::vector<std::string> homeFax;
    std::vector<std::string> otherFax;
    std::vector<std::string> BP;
    // Kept by the local contact cache (contact_cache.ini) and shown to pages; an itemGetList reply
    // leaves them empty.
    int number = 0;
    std::string userId;
    std::string contactTime;
    std::string createTime;
    std::vector<std::string> email;
    std::string blackFlag;
    std::string commonlyFlag;
    std::string twowayFlag;
    std::string dataFromFlag;
    std::string syncMobileFlag;
    std::string etag;
    std::string updateTime;
};

struct tagItemGetListRet : tagRetHead
{
    int error_code = -1;
    std::string error_msg;
    int totalCount = 0;             // contacts on the platform that match
    std::vector<tagItemInfo> items; // in reply order
};
