// Random sequences of changes made on both sides of a running sync host: in the folder (files made,
// edited, renamed, moved and deleted; folders made, renamed and deleted) and on the cloud by another
// device through the control routes, with pauses of random length between some of them. After each
// sequence the two sides must come to hold the same tree with the same contents, and no content a side
// wrote and did not itself replace or delete afterwards may be lost: it is in the tree (a conflict keeps
// both versions), or where a deletion from the other side put it (the Trash, the cloud's recycle bin).
//
//   TANSY_MODEL_SEED=<n>       the run's seed (default: a random one); printed at the start
//   TANSY_MODEL_SEQUENCES=<n>  how many sequences (0 skips the test); without it a short run of
//                              kDefaultSequences of the default mix, when kDefaultRun is on
//   TANSY_MODEL_MIX=<mix>      what the sides do: "edits" (files written, edited and deleted),
//                              "files" (renamed and moved too) or "all" (folders made, renamed and
//                              deleted too); default "all" when TANSY_MODEL_SEQUENCES is given, else
//                              kDefaultMix
//   TANSY_MODEL_KEEP=<folder>  a failing run copies its folder there (the host's home with the engine's
//                              logs and databases, the sync folder, the host's output)
// A failing run names its seed and sequence and lists the sequence's operations; the same seed makes the
// same choices again (the trees they act on may differ where the engine's timing does).
#include "synchost/HostCloud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using synchosttest::CloudTree;
using synchosttest::HostCloudTest;
using synchosttest::LocalTree;

constexpr int kOperations = 20;
// The run without TANSY_MODEL_SEQUENCES: sized to take about three minutes on two cores under the
// sanitizers (a sequence of the edits mix takes about 15 s on a loaded eight-core machine), the edits
// mix. It is off while random seeds are not yet known to converge under a full test load: the suite runs
// the fixed seeds below, and scripts/model-run the random ones.
constexpr unsigned long kDefaultSequences = 8;
constexpr bool kDefaultRun = false;
constexpr auto kConverge = std::chrono::seconds(120);

// Few names, so that both sides meet on the same ones now and then.
const std::vector<std::string> kFileNames = {"a.txt", "b.txt", "c.md", "d.bin", "e.txt", "f.txt", "g.log"};
const std::vector<std::string> kFolderNames = {"docs", "pics", "work", "old"};

// What the sides do: files written, edited and deleted; files renamed and moved too; folders made,
// renamed and deleted too.
enum class Mix { Edits, Files, All };
const char* const kMixNames[] = {"edits", "files", "all"};
constexpr Mix kDefaultMix = Mix::Edits;

Mix EnvMix(const char* name, Mix fallback)
{
    const char* value = std::getenv(name);
    for (int mix = 0; value && mix < 3; ++mix)
        if (std::string(value) == kMixNames[mix])
            return static_cast<Mix>(mix);
    return fallback;
}

unsigned long EnvNumber(const char* name, unsigned long fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::strtoul(value, nullptr, 10) : fallback;
}

std::string Parent(const std::string& path)
{
    const std::string trimmed = path.back() == '/' ? path.substr(0, path.size() - 1) : path;
    const size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? "" : trimmed.substr(0, slash + 1);
}

class SyncModelTest : public HostCloudTest
{
protected:
    // The operation that follows, with its side, as the failure message lists it: stamped with the
    // local time to the millisecond, as the engine's logs are, to find it among their lines.
    void Log(const std::string& line)
    {
        const auto now = std::chrono::system_clock::now();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        const auto millis =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        std::tm local = {};
        localtime_r(&seconds, &local);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                      static_cast<int>(millis));
        m_log += "  " + std::string(stamp) + " " + line + "\n";
    }

    size_t Pick(size_t count) { return m_random() % count; }
    // The kind of the next operation on either side, of the run's mix: 0 write, 1 edit, 2 rename, 3
    // move, 4 delete (files), 5 make, 6 rename, 7 delete (folders).
    size_t PickKind()
    {
        static constexpr size_t kEdits[] = {0, 1, 4};
        switch (m_mix) {
        case Mix::Edits:
            return kEdits[Pick(std::size(kEdits))];
        case Mix::Files:
            return Pick(5);
        default:
            return Pick(8);
        }
    }
    template <class T> const T& PickOf(const std::vector<T>& items) { return items[Pick(items.size())]; }

    std::string NewContent(const std::string& side)
    {
        std::string content =
            "seq " + std::to_string(m_sequence) + " op " + std::to_string(m_operation) + " " + side + " ";
        content += std::string(1 + Pick(3000), static_cast<char>('a' + Pick(26)));
        m_written[Md5(content)] = content;
        return content;
    }
    // A content the side replaced or deleted while it could see it need not survive.
    void Superseded(const std::string& content) { m_superseded.insert(content); }

    static std::vector<std::string> Files(const LocalTree& tree)
    {
        std::vector<std::string> out;
        for (const auto& [path, content] : tree)
            if (path.back() != '/')
                out.push_back(path);
        return out;
    }
    // The folders, with "" for the bound folder itself when withRoot.
    static std::vector<std::string> Folders(const LocalTree& tree, bool withRoot)
    {
        std::vector<std::string> out;
        if (withRoot)
            out.push_back("");
        for (const auto& [path, content] : tree)
            if (path.back() == '/')
                out.push_back(path);
        return out;
    }

    // Writes a new content at path, as an editor saves; false when the folder went away meanwhile. What
    // the file holds just before is replaced by this side, even when it came down after the tree was
    // read (a walk of the tree takes a while).
    bool Write(const std::string& path, const std::string& content)
    {
        if (std::ifstream before(Sync(path), std::ios::binary); before)
            Superseded(std::string(std::istreambuf_iterator<char>(before), {}));
        std::ofstream out(Sync(path), std::ios::binary | std::ios::trunc);
        out << content;
        out.close();
        if (!out)
            m_written.erase(Md5(content));
        return static_cast<bool>(out);
    }

    void LocalOperation()
    {
        LocalTree tree = Local();
        // The engine's temporary files are not the user's to touch.
        std::erase_if(tree, [](const auto& entry) {
            return entry.first.front() == '.' || entry.first.find("/.") != std::string::npos;
        });
        const std::vector<std::string> files = Files(tree);
        const std::vector<std::string> folders = Folders(tree, true);
        const std::string folder = PickOf(folders);
        std::error_code ec;
        switch (PickKind()) {
        case 0: { // create or overwrite
            const std::string path = folder + PickOf(kFileNames);
            if (tree.count(path + "/"))
                return;
            Log("local write " + path);
            if (Write(path, NewContent("local")) && tree.count(path))
                Superseded(tree.at(path));
            return;
        }
        case 1: { // edit in place
            if (files.empty())
                return;
            const std::string path = PickOf(files);
            Log("local edit " + path);
            if (Write(path, NewContent("local")))
                Superseded(tree.at(path));
            return;
        }
        case 2:   // rename
        case 3: { // move
            if (files.empty())
                return;
            const std::string path = PickOf(files);
            const std::string target = (Pick(2) ? Parent(path) : folder) + PickOf(kFileNames);
            if (std::filesystem::exists(Sync(target)))
                return;
            Log("local rename " + path + " -> " + target);
            std::filesystem::rename(Sync(path), Sync(target), ec);
            return;
        }
        case 4: { // delete
            if (files.empty())
                return;
            const std::string path = PickOf(files);
            Log("local delete " + path);
            if (std::filesystem::remove(Sync(path), ec))
                Superseded(tree.at(path));
            return;
        }
        case 5: { // folder create
            if (std::count(folder.begin(), folder.end(), '/') >= 2)
                return;
            const std::string path = folder + PickOf(kFolderNames);
            if (std::filesystem::exists(Sync(path)))
                return;
            Log("local mkdir " + path);
            std::filesystem::create_directory(Sync(path), ec);
            return;
        }
        case 6: { // folder rename
            if (folder.empty())
                return;
            const std::string target = Parent(folder) + PickOf(kFolderNames);
            if (std::filesystem::exists(Sync(target)))
                return;
            Log("local folder rename " + folder + " -> " + target);
            std::filesystem::rename(Sync(folder), Sync(target), ec);
            return;
        }
        default: { // folder delete
            if (folder.empty())
                return;
            Log("local folder delete " + folder);
            if (std::filesystem::remove_all(Sync(folder), ec) == static_cast<std::uintmax_t>(-1) || ec)
                return;
            for (const auto& [path, content] : tree)
                if (path.rfind(folder, 0) == 0 && path.back() != '/')
                    Superseded(content);
            return;
        }
        }
    }

    void CloudOperation()
    {
        const CloudTree tree = Cloud();
        if (tree.count("<listing failed>"))
            return;
        std::vector<std::string> files, folders{""};
        for (const auto& [path, item] : tree)
            (path.back() == '/' ? folders : files).push_back(path);
        const std::string folder = PickOf(folders);
        const auto idOf = [&](const std::string& path) {
            return path.empty() ? m_folderId : tree.at(path).id;
        };
        // What a change that took replaced or deleted, as the other device saw it.
        const auto supersede = [&](const std::string& prefix, const Json::Value& answer) {
            if (answer["result"].asInt() != 0)
                return;
            for (const auto& [path, item] : tree)
                if (path.rfind(prefix, 0) == 0 && m_written.count(item.digest))
                    Superseded(m_written.at(item.digest));
        };
        switch (PickKind()) {
        case 0:   // create or overwrite
        case 1: { // edit in place: a new version of an existing file
            const bool edit = !files.empty() && Pick(2);
            const std::string path = edit ? PickOf(files) : folder + PickOf(kFileNames);
            if (tree.count(path + "/"))
                return;
            Json::Value put = Request();
            put["catalog_id"] = idOf(Parent(path));
            put["names"].append(path.substr(Parent(path).size()));
            put["data"] = NewContent("cloud");
            Log("cloud write " + path);
            const Json::Value made = Control("/localcloud/control/contents", put);
            if (made["result"].asInt() == 0)
                m_cloudIds[put["data"].asString()] = made["content_ids"][0].asString();
            else
                m_written.erase(Md5(put["data"].asString()));
            if (tree.count(path))
                supersede(path, made);
            // The device saves over what the cloud holds under the name as it saves, which may be newer
            // than the tree read before (a version the engine uploaded meanwhile): that is replaced too,
            // and kept among the file's versions.
            const std::string replaced = made["replaced"][0].asString();
            if (made["result"].asInt() == 0 && m_written.count(replaced))
                Superseded(m_written.at(replaced));
            return;
        }
        case 2:   // rename
        case 3: { // move
            if (files.empty())
                return;
            const std::string path = PickOf(files);
            if (Pick(2)) {
                Json::Value rename = Request();
                rename["id"] = idOf(path);
                rename["name"] = PickOf(kFileNames);
                Log("cloud rename " + path + " -> " + rename["name"].asString());
                Control("/localcloud/control/items/rename", rename);
            } else {
                Json::Value move = Request();
                move["target_id"] = idOf(folder);
                move["content_ids"].append(idOf(path));
                Log("cloud move " + path + " -> " + folder);
                Control("/localcloud/control/items/move", move);
            }
            return;
        }
        case 4: { // delete
            if (files.empty())
                return;
            const std::string path = PickOf(files);
            Json::Value remove = Request();
            remove["content_ids"].append(idOf(path));
            Log("cloud delete " + path);
            const Json::Value removed = Control("/localcloud/control/items/delete", remove);
            supersede(path, removed);
            // The device deletes the file as the cloud holds it, which may be a version newer than the
            // tree read before (the engine's upload meanwhile): that version is deleted too.
            if (removed["result"].asInt() == 0) {
                Json::Value find = Request();
                find["id"] = idOf(path);
                const std::string deleted =
                    Control("/localcloud/control/items/find", find)["digest"].asString();
                if (m_written.count(deleted))
                    Superseded(m_written.at(deleted));
            }
            return;
        }
        case 5: { // folder create
            if (std::count(folder.begin(), folder.end(), '/') >= 2)
                return;
            Json::Value make = Request();
            make["parent_id"] = idOf(folder);
            make["names"].append(PickOf(kFolderNames));
            Log("cloud mkdir " + folder + make["names"][0].asString());
            Control("/localcloud/control/catalogs", make);
            return;
        }
        case 6: { // folder rename
            if (folder.empty())
                return;
            Json::Value rename = Request();
            rename["id"] = idOf(folder);
            rename["name"] = PickOf(kFolderNames);
            Log("cloud folder rename " + folder + " -> " + rename["name"].asString());
            Control("/localcloud/control/items/rename", rename);
            return;
        }
        default: { // folder delete
            if (folder.empty())
                return;
            Json::Value remove = Request();
            remove["catalog_ids"].append(idOf(folder));
            Log("cloud folder delete " + folder);
            supersede(folder, Control("/localcloud/control/items/delete", remove));
            return;
        }
        }
    }

    static std::string Md5(const std::string& content)
    {
        testsupport::TempDir dir;
        testsupport::WriteFile(dir.File("c"), content);
        return testsupport::Md5OfFile(dir.File("c"));
    }

    // Both sides hold the same folders and files with the same contents.
    bool Converged(std::string& difference) const
    {
        const LocalTree local = Local();
        const CloudTree cloud = Cloud();
        std::map<std::string, std::string> localDigests, cloudDigests;
        for (const auto& [path, content] : local)
            localDigests[path] = path.back() == '/' ? "" : testsupport::Md5OfFile(Sync(path));
        for (const auto& [path, item] : cloud)
            cloudDigests[path] = item.digest;
        if (localDigests == cloudDigests)
            return true;
        difference.clear();
        for (const auto& [path, digest] : localDigests)
            if (!cloudDigests.count(path) || cloudDigests.at(path) != digest)
                difference += "  " + path + (cloudDigests.count(path) ? " differs\n" : " only here\n");
        for (const auto& [path, digest] : cloudDigests)
            if (!localDigests.count(path))
                difference += "  " + path + " only on the cloud\n";
        return false;
    }

    // The content of every file below folder.
    static std::set<std::string> Contents(const std::string& folder)
    {
        std::set<std::string> contents;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file())
                contents.insert(testsupport::ReadFile(it->path().string()));
        return contents;
    }

    // The contents that must still be somewhere and are not: "" when none is lost.
    std::string Lost() const
    {
        std::set<std::string> kept;
        for (const auto& [path, content] : Local())
            kept.insert(content);
        for (const std::string& content : Contents(m_dir.File("home/share/Trash/files")))
            kept.insert(content);
        const std::string bin =
            m_cloud.Control("GET", "/localcloud/control/recyclebin?account=" + m_cloud.Account()).body;
        std::string lost;
        for (const auto& [digest, content] : m_written) {
            if (m_superseded.count(content) || kept.count(content))
                continue;
            const auto cloudId = m_cloudIds.find(content);
            if (cloudId != m_cloudIds.end() && bin.find("\"" + cloudId->second + "\"") != std::string::npos)
                continue;
            lost += "  " + content.substr(0, content.rfind(' ')) + "\n";
        }
        return lost;
    }

    // A failing run's folder, copied for a look afterwards when TANSY_MODEL_KEEP names where to.
    void Keep() const
    {
        const char* keep = std::getenv("TANSY_MODEL_KEEP");
        KeepFolder(keep ? keep : "");
    }

    void RunSequences(unsigned long seed, unsigned long sequences, Mix mix);

    std::mt19937 m_random;
    Mix m_mix = Mix::All;
    int m_sequence = 0;
    int m_operation = 0;
    std::string m_log;
    std::map<std::string, std::string> m_written; // digest -> a content either side wrote
    std::set<std::string> m_superseded;
    std::map<std::string, std::string> m_cloudIds; // content written on the cloud -> its content id
};

// Runs sequences of the mix from the seed on a started host; fails at the first sequence that does not
// converge or loses content, naming the seed, the sequence and its operations.
void SyncModelTest::RunSequences(unsigned long seed, unsigned long sequences, Mix mix)
{
    m_mix = mix;
    const auto replay = [&](unsigned long count) {
        return "TANSY_MODEL_SEED=" + std::to_string(seed) + " TANSY_MODEL_SEQUENCES=" + std::to_string(count) +
               " TANSY_MODEL_MIX=" + kMixNames[static_cast<int>(m_mix)];
    };
    std::printf("model seed %lu, %lu sequences, mix %s (replay: %s)\n", seed, sequences,
                kMixNames[static_cast<int>(m_mix)], replay(sequences).c_str());
    std::fflush(stdout);
    m_random.seed(seed);
    ASSERT_NO_FATAL_FAILURE(StartHost());

    for (m_sequence = 1; m_sequence <= static_cast<int>(sequences); ++m_sequence) {
        m_log.clear();
        for (m_operation = 1; m_operation <= kOperations; ++m_operation) {
            if (Pick(2))
                LocalOperation();
            else
                CloudOperation();
            if (Pick(10) < 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(100 + Pick(1900)));
        }
        const std::string where = "seed " + std::to_string(seed) + ", sequence " + std::to_string(m_sequence) +
                                  " (replay: " + replay(m_sequence) + "):\n" + m_log;
        std::string difference;
        const bool converged = testsupport::WaitUntil([&] { return Converged(difference); }, kConverge);
        if (!converged)
            Keep();
        ASSERT_TRUE(converged) << where << "not in step:\n" << difference << Output();
        const std::string lost = Lost();
        if (!lost.empty())
            Keep();
        ASSERT_TRUE(lost.empty()) << where << "lost:\n" << lost << Output();
        std::printf("sequence %d of %lu converged\n", m_sequence, sequences);
        std::fflush(stdout);
    }
}

TEST_F(SyncModelTest, BothSidesConvergeAndNoContentALastWriterWroteIsLost)
{
    const unsigned long seed = EnvNumber("TANSY_MODEL_SEED", std::random_device{}());
    const bool told = std::getenv("TANSY_MODEL_SEQUENCES") != nullptr;
    const unsigned long sequences = EnvNumber("TANSY_MODEL_SEQUENCES", kDefaultRun ? kDefaultSequences : 0);
    if (sequences == 0)
        GTEST_SKIP() << "TANSY_MODEL_SEQUENCES=<n> runs n sequences (the default run is off)";
    RunSequences(seed, sequences, EnvMix("TANSY_MODEL_MIX", told ? Mix::All : kDefaultMix));
}

// Seeds that once ended with an item on one side only, early enough in their run to replay in CI: each
// runs up to the sequence that failed. The same seed makes the same choices; where the engine's timing
// differs, the trees they act on may differ too, so a case may pass without meeting its old fault.
struct tagModelCase
{
    const char* name;
    unsigned long seed;
    unsigned long sequences;
    Mix mix;
};

const tagModelCase kModelCases[] = {
    // a rename chain across batches after a folder walk: "pics/b.txt only on the cloud"
    {"RenameChainAcrossBatchesAfterAFolderWalk", 16122006, 1, Mix::All},
    // a cloud write lost after a download asked for the current version by a listed size the cloud's
    // new version no longer had (refused with a 206 cut short), while the file was edited here
    {"Edits1933643784", 1933643784, 1, Mix::Edits},
    // a cloud write lost to a delta upload whose version was stored over a save the local cloud took
    // between the delta's check and its store
    {"DeltaUploadAsTheCloudSavesTheFile", 103, 11, Mix::Edits},
    {"All16122027", 16122027, 4, Mix::All},
    // a cloud write lost to a whole upload of a new file made here, whose bytes the cloud put over the
    // file of the name made there meanwhile
    {"FileMadeAnewOnTheCloudWhileWrittenHere", 1174281359, 5, Mix::Edits},
    // "a.txt differs": a file written here behind a queued download of a cloud file deleted since and
    // made anew there; the download brought nothing and the local file never went up
    {"FileWrittenOnBothSidesAfterQuickDeletes", 941630317, 5, Mix::Edits},
};

// A failing case names itself, not its bytes.
void PrintTo(const tagModelCase& modelCase, std::ostream* out)
{
    *out << modelCase.name << " (seed " << modelCase.seed << ", " << modelCase.sequences << " sequences)";
}

class SyncModelCaseTest : public SyncModelTest, public ::testing::WithParamInterface<tagModelCase>
{
};

TEST_P(SyncModelCaseTest, ConvergesWithNothingLost)
{
    if (std::getenv("TANSY_MODEL_SEQUENCES"))
        GTEST_SKIP() << "a run of its own was asked for (TANSY_MODEL_SEQUENCES)";
    RunSequences(GetParam().seed, GetParam().sequences, GetParam().mix);
}

INSTANTIATE_TEST_SUITE_P(FixedSeeds, SyncModelCaseTest, ::testing::ValuesIn(kModelCases),
                         [](const ::testing::TestParamInfo<tagModelCase>& info) { return info.param.name; });

// Seeds whose fault is still open, off in the suite (--gtest_also_run_disabled_tests runs them).
const tagModelCase kOpenModelCases[] = {
    // a download's temporary file carried away by a folder renamed here as the cloud deleted the folder,
    // left behind when the download gave up: "pics/.c.md.~$tansy_tmp only here" (passes on the quick
    // build, fails under the sanitizers)
    {"TemporaryFileOfADownloadGivenUpInAFolderRenamedAway", 19004, 3, Mix::All},
};

INSTANTIATE_TEST_SUITE_P(DISABLED_OpenSeeds, SyncModelCaseTest, ::testing::ValuesIn(kOpenModelCases),
                         [](const ::testing::TestParamInfo<tagModelCase>& info) { return info.param.name; });

} // namespace
