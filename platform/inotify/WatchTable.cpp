/*
 * Keeps the watched folders as nodes keyed by watch descriptor, linked both ways: a node holds its
 * parent's descriptor and a list of its children's. Paths are not stored per folder; Locate climbs
 * the parent links and joins the names below the tree's root path, so Move and SetRootPath change
 * one place and leave the nodes below alone. AddTree comes first, then Add for the root, then Add
 * for folders whose parent is already known.
 */
#include "platform/inotify/WatchTable.h"

#include <algorithm>

namespace plat {

bool WatchTable::AddTree(uint64_t tree, const std::string& root, bool recursive)
{
    // An id already taken keeps its old entry, as emplace does not overwrite. The descriptor stays
    // -1 until Add records the root.
    return m_trees.emplace(tree, Tree{root, -1, recursive}).second;
}

bool WatchTable::IsRecursive(uint64_t tree) const
{
    const auto it = m_trees.find(tree);
    return it != m_trees.end() && it->second.recursive;
}

void WatchTable::SetRootPath(uint64_t tree, const std::string& root)
{
    const auto it = m_trees.find(tree);
    if (it != m_trees.end())
        it->second.root = root;
}

std::vector<uint64_t> WatchTable::Trees() const
{
    std::vector<uint64_t> ids;
    for (const auto& [id, tree] : m_trees)
        ids.push_back(id);
    return ids;
}

WatchTable::EAdd WatchTable::Add(uint64_t tree, int wd, int parent, const std::string& name)
{
    const auto known = m_nodes.find(wd);
    if (known != m_nodes.end()) {
        // inotify returns the same descriptor for a folder it already watches, so a known one
        // means the folder was reached again, perhaps under a new name.
        if (known->second.tree != tree)
            return EAdd::OtherTree;
        if (parent >= 0 && (known->second.parent != parent || known->second.name != name))
            Move(wd, parent, name);
        return EAdd::Known;
    }
    // Checked before m_nodes[wd] creates the node, so a refusal leaves no orphan behind.
    if (parent >= 0 && m_nodes.count(parent) == 0)
        return EAdd::NoParent;
    Node& node = m_nodes[wd];
    node.tree = tree;
    node.parent = parent;
    node.name = name;
    if (parent < 0)
        m_trees[tree].wd = wd;
    else
        m_nodes[parent].children.push_back(wd);
    return EAdd::Added;
}

bool WatchTable::Locate(int wd, std::string& path, uint64_t& tree) const
{
    const auto it = m_nodes.find(wd);
    if (it == m_nodes.end())
        return false;
    tree = it->second.tree;
    std::vector<const std::string*> names;
    // Names are gathered from the leaf up and joined in reverse: with root /r, gathering c then b
    // gives /r/b/c. The root's own name is never used.
    for (auto node = it; node->second.parent >= 0;) {
        names.push_back(&node->second.name);
        node = m_nodes.find(node->second.parent);
        if (node == m_nodes.end())
            return false;
    }
    const auto root = m_trees.find(tree);
    if (root == m_trees.end())
        return false;
    path = root->second.root;
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        path.append("/").append(**name);
    return true;
}

bool WatchTable::IsRoot(int wd) const
{
    const auto it = m_nodes.find(wd);
    return it != m_nodes.end() && it->second.parent < 0;
}

int WatchTable::Child(int parent, const std::string& name) const
{
    const auto it = m_nodes.find(parent);
    if (it == m_nodes.end())
        return -1;
    for (const int child : it->second.children) {
        const auto node = m_nodes.find(child);
        if (node != m_nodes.end() && node->second.name == name)
            return child;
    }
    return -1;
}

void WatchTable::Unlink(int wd)
{
    const auto node = m_nodes.find(wd);
    if (node == m_nodes.end() || node->second.parent < 0)
        return;
    const auto parent = m_nodes.find(node->second.parent);
    if (parent == m_nodes.end())
        return;
    auto& siblings = parent->second.children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), wd), siblings.end());
}

void WatchTable::Move(int wd, int parent, const std::string& name)
{
    const auto node = m_nodes.find(wd);
    if (node == m_nodes.end() || node->second.parent < 0 || m_nodes.count(parent) == 0)
        return;
    // Must run while the node still names its old parent, since Unlink finds the child list
    // through it.
    Unlink(wd);
    node->second.parent = parent;
    node->second.name = name;
    m_nodes[parent].children.push_back(wd);
}

std::vector<int> WatchTable::EraseBelow(int wd)
{
    std::vector<int> erased;
    if (m_nodes.count(wd) == 0)
        return erased;
    Unlink(wd);
    erased.push_back(wd);
    // The list doubles as the work queue: if 1 holds 2 and 3, and 2 holds 4, it grows to 1, 2, 3,
    // 4. An index is used because insert may reallocate.
    for (size_t i = 0; i < erased.size(); ++i) {
        const auto node = m_nodes.find(erased[i]);
        if (node != m_nodes.end())
            erased.insert(erased.end(), node->second.children.begin(), node->second.children.end());
    }
    for (const int gone : erased) {
        const auto node = m_nodes.find(gone);
        if (node == m_nodes.end())
            continue;
        // The tree's entry outlives its root watch, so the root can be added again under the same
        // id.
        if (node->second.parent < 0)
            m_trees[node->second.tree].wd = -1;
        m_nodes.erase(node);
    }
    return erased;
}

std::vector<int> WatchTable::EraseTree(uint64_t tree)
{
    std::vector<int> erased = WatchesOf(tree);
    // No Unlink needed: parents and children of the tree all go together.
    for (const int wd : erased)
        m_nodes.erase(wd);
    m_trees.erase(tree);
    return erased;
}

std::vector<int> WatchTable::WatchesOf(uint64_t tree) const
{
    std::vector<int> watches;
    for (const auto& [wd, node] : m_nodes) {
        if (node.tree == tree)
            watches.push_back(wd);
    }
    return watches;
}

} // namespace plat
