// The version texts of an executable file (company, description, version, ...), by index:
// 0 "CompanyName", 1 "FileDescription", 2 "FileVersion", 3 "InternalName", 4 "LegalCopyright",
// 5 "OriginalFilename", 6 "ProductName", 7 "ProductVersion", 8 "Comments", 9 "LegalTrademarks",
// 10 "PrivateBuild", 11 "SpecialBuild". Executables here carry no such block: every file answers as
// one without it, null for every index.
#pragma once

class CAppVersion
{
public:
    explicit CAppVersion(const char16_t* fileName);
    ~CAppVersion();
    CAppVersion(const CAppVersion&) = delete;
    CAppVersion& operator=(const CAppVersion&) = delete;

    // Frees the block.
    void Release();
    // The text of the value of that index in the block's first translation; null without a block, for
    // an index outside 0 to 11 or a value the block lacks. Lives as long as the object.
    const char16_t* GetVerInfo(int index) const;

private:
    char* m_block = nullptr;
};
