// Readers of captured requests for the wire-format tests of the server classes: the document behind a
// body's prolog, its root, the names of its children (or of a wrapper's), a list element's length
// attribute and entries, and the header lines of a request head.
#pragma once

#include "platform/markup/Markup.h"

#include <string>
#include <vector>

namespace servertest {

struct tagWireList
{
    std::string length; // the "length" attribute as sent
    std::vector<std::string> entries;
};

class CWireDoc
{
public:
    // body must begin with prolog; the document is what follows it.
    CWireDoc(const std::string& body, const std::string& prolog)
        : m_prologOk(body.compare(0, prolog.size(), prolog) == 0)
    {
        m_xml.SetDoc(body.substr(prolog.size()));
        m_xml.FindElem();
    }

    bool PrologOk() const { return m_prologOk; }
    std::string Root() const { return m_xml.GetTagName(); }

    // The names of the root's children, or of the children of the path of child elements below it.
    std::vector<std::string> ChildNames(const std::vector<std::string>& path = {})
    {
        Enter(path);
        std::vector<std::string> names;
        while (m_xml.FindChildElem())
            names.push_back(m_xml.GetChildTagName());
        return names;
    }
    // The text of the element at path (child names from the root).
    std::string Text(const std::vector<std::string>& path)
    {
        std::vector<std::string> parent(path.begin(), path.end() - 1);
        Enter(parent);
        return m_xml.FindChildElem(path.back()) ? m_xml.GetChildData() : std::string("<absent>");
    }
    // The list element at path: its length attribute and the texts of its children.
    tagWireList List(const std::vector<std::string>& path)
    {
        std::vector<std::string> parent(path.begin(), path.end() - 1);
        Enter(parent);
        tagWireList list;
        if (!m_xml.FindChildElem(path.back()))
            return {"<absent>", {}};
        list.length = m_xml.GetChildAttrib("length");
        m_xml.IntoElem();
        while (m_xml.FindChildElem())
            list.entries.push_back(m_xml.GetChildData());
        return list;
    }

private:
    void Enter(const std::vector<std::string>& path)
    {
        m_xml.ResetPos();
        m_xml.FindElem();
        for (const std::string& name : path) {
            m_xml.FindChildElem(name);
            m_xml.IntoElem();
        }
        m_xml.ResetChildPos();
    }

    bool m_prologOk = false;
    CMarkup m_xml;
};

// The names of the children of the document's root, or of the element at path below it, in order.
inline std::vector<std::string> ChildNames(const std::string& doc, const std::vector<std::string>& path = {})
{
    CMarkup xml;
    xml.SetDoc(doc);
    xml.FindElem();
    for (const std::string& step : path) {
        xml.FindChildElem(step);
        xml.IntoElem();
    }
    std::vector<std::string> names;
    while (xml.FindChildElem())
        names.push_back(xml.GetChildTagName());
    return names;
}

// The lines of a request head, without their CR LF.
inline std::vector<std::string> HeadLines(const std::string& head)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < head.size();) {
        const size_t end = head.find("\r\n", at);
        if (end == std::string::npos)
            break;
        lines.push_back(head.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

} // namespace servertest
