// The pinyin dictionary on small files of its format: which lines count, how a name is spelled, what a
// missing file does, a reload with another file, and lookups on eight threads while another thread
// keeps reloading (the table a lookup reads must never be freed under it: run under ThreadSanitizer
// and AddressSanitizer).
#include "inc/server/src/PinyinDict.h"
#include "platform/core/TextCodec.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

struct CPinyinDictProbe
{
    static bool ParseLine(const std::u16string& line, char16_t& key, std::u16string& value)
    {
        return CPinyinDict::ParseLine(line, key, value);
    }
};

namespace {

class PinyinDict : public ::testing::Test
{
protected:
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = m_folder.Path() + "/" + name;
        testsupport::WriteFile(path, text);
        return path;
    }

    static std::string Spell(CPinyinDict& dict, const std::string& text)
    {
        std::string out = "<untouched>";
        return dict.GetPinyin(text, out) == 1 ? out : "<0:" + out + ">";
    }

    testsupport::TempDir m_folder;
};

TEST_F(PinyinDict, OnlyLinesOfOneCharacterBeforeTheFirstLetterCount)
{
    struct Case
    {
        std::u16string line;
        bool accepted;
        std::u16string value;
    };
    const Case cases[] = {
        {u"张zhang", true, u"zhang"},
        {u"重zhong chong", true, u"zhong chong"}, // several readings stay one value
        {u"张三zhangsan", false, u""},            // two characters before the letter
        {u"张三", false, u""},                    // no letter at all
        {u"zhang", false, u""},                   // nothing before the letter
        {u"", false, u""},
    };
    for (const Case& c : cases) {
        char16_t key = 0;
        std::u16string value;
        EXPECT_EQ(CPinyinDictProbe::ParseLine(c.line, key, value), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(key, c.line[0]);
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST_F(PinyinDict, NamesAreSpelledFromTheirChineseCharactersAlone)
{
    CPinyinDict dict(Write("WINPY.TXT", "张zhang\r\n三san\n三shan\n？wen\n李li\n王wang too long" +
                                            std::string(600, 'x') + "\n赵zhao\n"));
    EXPECT_EQ(Spell(dict, "张三"), "zhangsan");         // the first line of a character is used
    EXPECT_EQ(Spell(dict, "Bob 张, 3-李!"), "zhangli"); // printable ASCII adds nothing
    EXPECT_EQ(Spell(dict, "Bob Smith 42."), "");
    EXPECT_EQ(Spell(dict, "张？"), "zhangwen"); // full-width punctuation is looked up
    EXPECT_EQ(Spell(dict, "张?钱"), "zhang");   // the question mark too; unknown characters add nothing
    EXPECT_EQ(Spell(dict, "王赵"), "");         // a line over 510 bytes ends the reading there
}

TEST_F(PinyinDict, TheLastLineNeedsItsLineBreak)
{
    CPinyinDict dict(Write("WINPY.TXT", "张zhang\n三san"));
    EXPECT_EQ(Spell(dict, "张三"), "zhang");
}

TEST_F(PinyinDict, AMissingFileLeavesTheOutputAloneUntilItAppears)
{
    const std::string path = m_folder.Path() + "/later.txt";
    CPinyinDict dict(path);
    EXPECT_EQ(dict.Load(), 0);
    EXPECT_EQ(Spell(dict, "张"), "<0:<untouched>>");
    Write("later.txt", "张zhang\n");
    EXPECT_EQ(Spell(dict, "张"), "zhang");

    // An empty file is read, yields nothing, and is read again at the next request.
    CPinyinDict empty(Write("empty.txt", ""));
    EXPECT_EQ(Spell(empty, "张"), "");
    Write("empty.txt", "张zhang\n");
    EXPECT_EQ(Spell(empty, "张"), "zhang");
}

TEST_F(PinyinDict, TheProcessDictionaryFollowsThePathItIsAskedFor)
{
    const std::string first = Write("first.txt", "张zhang\n");
    const std::string second = Write("second.txt", "张cheung\n");
    CPinyinDict::SetDefaultPath(first);
    CPinyinDict* dict = GetPinyinDict("");
    EXPECT_EQ(dict->GetPath(), first);
    std::string out;
    EXPECT_EQ(GetNameSpell(dict, "张", out), 1);
    EXPECT_EQ(out, "zhang");
    EXPECT_EQ(GetPinyinDict(second), dict);
    EXPECT_EQ(GetNameSpell(dict, "张", out), 1);
    EXPECT_EQ(out, "cheung");
    EXPECT_EQ(GetPinyinDict("")->GetPath(), first);
    EXPECT_EQ(GetNameSpell(dict, "张", out), 1);
    EXPECT_EQ(out, "zhang");
    CPinyinDict::SetDefaultPath("");
    EXPECT_EQ(GetNameSpell(nullptr, "张", out), 0);
}

TEST_F(PinyinDict, TheShippedFileSpellsCommonNames)
{
    const std::string shipped = (std::filesystem::path(TANSY_SOURCE_DIR) / "service" / "WINPY.TXT").string();
    CPinyinDict dict(shipped);
    EXPECT_EQ(Spell(dict, "张伟"), "zhangwei");
    EXPECT_EQ(Spell(dict, "王芳 Wang"), "wangfang");
    EXPECT_EQ(Spell(dict, "欧阳吕"), "ouyanglv");
    EXPECT_EQ(Spell(dict, "龘"), "da"); // a rare character still has its line
}

TEST_F(PinyinDict, LookupsOnEightThreadsWhileAnotherReloads)
{
    // Enough lines that a reading takes a while.
    std::string big;
    const std::u16string characters = u"赵钱孙李周吴郑王冯陈褚卫蒋沈韩杨朱秦尤许何吕施孔曹严华金魏陶姜";
    for (int round = 0; round < 20; ++round) {
        for (const char16_t c : characters)
            big += plat::TextCodec::Utf16ToUtf8(std::u16string(1, c)) + "py" + std::to_string(round) + "\n";
    }
    const std::string first = Write("a.txt", "张zhang\n三san\n" + big);
    const std::string second = Write("b.txt", "张cheung\n三saam\n" + big);
    CPinyinDict dict(first);

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < 400 && !stop; ++i) {
                std::string out;
                // Each lookup reads one table from start to end: one file's spelling, never a mix.
                if (dict.GetPinyin("张三", out) != 1 || (out != "zhangsan" && out != "cheungsaam"))
                    ++wrong;
            }
        });
    }
    for (int i = 0; i < 200; ++i)
        dict.Reload(i % 2 == 0 ? second : first);
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
