// The folders one inotify instance watches, kept as trees: each watch knows its parent watch and its
// own name, so that a folder renamed or moved inside a tree is one update and an event's path is
// rebuilt from the names when the event arrives. Not locked: DirWatcher guards it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace plat {

class WatchTable
{
public:
    enum class EAdd
    {
        Added,     // a new watch
        Known,     // the watch was there (it now sits at the place given)
        OtherTree, // the folder belongs to another tree: trees must not overlap
        NoParent,  // the parent watch is gone (its folder went meanwhile)
    };

    // False when the id is taken.
    bool AddTree(uint64_t tree, const std::string& root, bool recursive);
    bool HasTree(uint64_t tree) const { return m_trees.count(tree) != 0; }
    bool IsRecursive(uint64_t tree) const;
    void SetRootPath(uint64_t tree, const std::string& root);
    std::vector<uint64_t> Trees() const;

    // Records watch wd as the folder `name` below watch `parent` of the tree; parent -1 (and no name)
    // makes it the tree's root.
    EAdd Add(uint64_t tree, int wd, int parent, const std::string& name);
    // The full path and tree of a watch; false for a watch not (or no longer) known.
    bool Locate(int wd, std::string& path, uint64_t& tree) const;
    bool IsRoot(int wd) const;
    // The watch of the folder `name` directly below `parent`, or -1.
    int Child(int parent, const std::string& name) const;
    // The folder was renamed or moved inside its tree.
    void Move(int wd, int parent, const std::string& name);
    // Forgets wd and every watch below it and returns them (wd first).
    std::vector<int> EraseBelow(int wd);
    // Forgets a tree and returns its watches.
    std::vector<int> EraseTree(uint64_t tree);
    std::vector<int> WatchesOf(uint64_t tree) const;
    size_t Size() const { return m_nodes.size(); }

private:
    struct Node
    {
        uint64_t tree = 0;
        int parent = -1;
        std::string name;
        std::vector<int> children;
    };
    struct Tree
    {
        std::string root;
        int wd = -1;
        bool recursive = true;
    };

    void Unlink(int wd);

    std::unordered_map<int, Node> m_nodes;
    std::unordered_map<uint64_t, Tree> m_trees;
};

} // namespace plat
