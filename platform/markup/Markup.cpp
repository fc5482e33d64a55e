// CMarkup over pugixml: the cursor, the readers and the builders of Markup.h.
//
// The document is a pugixml tree parsed with its whitespace kept, so the line breaks the builders insert
// are ordinary text nodes and GetDoc writes the tree out as it stands. Element names are stored without
// the trailing blanks some requests put into them; the blanks live in a side table (the tree has no room
// for them) and come back in the tags when the document is written. Every walk over the tree is a loop,
// never a recursion, so a hostile nesting depth cannot exhaust the stack.
#include "platform/markup/Markup.h"

#include "platform/core/TextUtil.h"

#include <pugixml.hpp>

#include <fstream>
#include <iterator>
#include <unordered_map>

namespace {

// Several top-level elements stay navigable (push texts carry more than one); CR LF, tabs and
// whitespace-only text are kept as the peer sent them.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_ws_pcdata |
                                   pugi::parse_fragment | pugi::parse_declaration | pugi::parse_comments |
                                   pugi::parse_pi | pugi::parse_doctype;

constexpr const char* kEol = "\r\n";

// Blanks after an element name: in the start tag always, in the end tag only when the element was
// created with its data (an element created empty and filled later gets a plain end tag).
struct TagBlanks
{
    std::size_t start = 0;
    std::size_t end = 0;
};

using BlankTable = std::unordered_map<const pugi::xml_node_struct*, TagBlanks>;

bool IsElement(const pugi::xml_node& node)
{
    return node.type() == pugi::node_element;
}

bool IsWhitespace(const char* text)
{
    for (; *text; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n')
            return false;
    }
    return true;
}

// Names are checked so that the writers can never put out markup a reader cannot parse back.
bool IsValidName(const std::string& name)
{
    if (name.empty())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const bool start =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
        const bool inner = (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!start && !(i > 0 && inner))
            return false;
    }
    return true;
}

// Next node of a pre-order walk that stays inside root.
pugi::xml_node NextInTree(pugi::xml_node node, const pugi::xml_node& root)
{
    if (node.first_child())
        return node.first_child();
    while (node && node != root) {
        if (node.next_sibling())
            return node.next_sibling();
        node = node.parent();
    }
    return {};
}

bool HasElementChild(const pugi::xml_node& node)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (IsElement(c))
            return true;
    }
    return false;
}

// An empty text node (what "&#0;" leaves) is no content: such an element is written as "<a/>", the
// form a reader gets back.
bool HasContent(const pugi::xml_node& node)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_pcdata || *c.value())
            return true;
    }
    return false;
}

pugi::xml_node LastElementChild(const pugi::xml_node& node)
{
    for (pugi::xml_node c = node.last_child(); c; c = c.previous_sibling()) {
        if (IsElement(c))
            return c;
    }
    return {};
}

pugi::xml_node FindElement(pugi::xml_node from, const std::string& name)
{
    // The name readers see: a search name loses the blanks some writers put behind it.
    const std::string wanted(plat::TrimTrailingSpaces(name));
    for (; from; from = from.next_sibling()) {
        if (IsElement(from) && (wanted.empty() || wanted == from.name()))
            return from;
    }
    return {};
}

// Element data as the readers take it: nothing for an element with child elements; otherwise
// its text and CDATA sections run together, where whitespace-only text between sections and comments
// does not count.
std::string ElementData(const pugi::xml_node& node)
{
    if (!IsElement(node))
        return {};
    bool markup = false;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (IsElement(c))
            return {};
        if (c.type() != pugi::node_pcdata)
            markup = true;
    }
    std::string data;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_cdata ||
            (c.type() == pugi::node_pcdata && !(markup && IsWhitespace(c.value()))))
            data += c.value();
    }
    return data;
}

void AppendEscaped(std::string& out, const char* text, bool attribute)
{
    for (; *text; ++text) {
        switch (*text) {
        case '<':
            out += "&lt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += attribute ? "&quot;" : "\"";
            break;
        case '\'':
            out += attribute ? "&apos;" : "'";
            break;
        default:
            out += *text;
        }
    }
}

// A "]]>" inside the data would end the section early: it is split over two sections.
void AppendCdata(std::string& out, const std::string& data)
{
    out += "<![CDATA[";
    std::size_t from = 0;
    for (std::size_t at = data.find("]]>"); at != std::string::npos; at = data.find("]]>", from)) {
        out.append(data, from, at + 2 - from);
        out += "]]><![CDATA[";
        from = at + 2;
    }
    out.append(data, from, std::string::npos);
    out += "]]>";
}

class Writer
{
public:
    Writer(std::string& out, const BlankTable& blanks) : m_out(out), m_blanks(blanks) {}

    // Writes node and everything below it.
    void Write(const pugi::xml_node& top)
    {
        pugi::xml_node node = top;
        for (;;) {
            Open(node);
            if ((IsElement(node) && HasContent(node)) || node.type() == pugi::node_document) {
                if (node.first_child()) {
                    node = node.first_child();
                    continue;
                }
            }
            while (node != top && !node.next_sibling()) {
                node = node.parent();
                Close(node);
            }
            if (node == top)
                return;
            node = node.next_sibling();
        }
    }

private:
    TagBlanks BlanksOf(const pugi::xml_node& node) const
    {
        if (m_blanks.empty())
            return {};
        const auto it = m_blanks.find(node.internal_object());
        return it == m_blanks.end() ? TagBlanks{} : it->second;
    }

    void Attributes(const pugi::xml_node& node)
    {
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            m_out += ' ';
            m_out += a.name();
            m_out += "=\"";
            AppendEscaped(m_out, a.value(), true);
            m_out += '"';
        }
    }

    void Open(const pugi::xml_node& node)
    {
        switch (node.type()) {
        case pugi::node_element:
            m_out += '<';
            m_out += node.name();
            m_out.append(BlanksOf(node).start, ' ');
            Attributes(node);
            m_out += HasContent(node) ? ">" : "/>";
            break;
        case pugi::node_pcdata:
            AppendEscaped(m_out, node.value(), false);
            break;
        case pugi::node_cdata:
            AppendCdata(m_out, node.value());
            break;
        case pugi::node_comment:
            m_out += "<!--";
            m_out += node.value();
            m_out += "-->";
            break;
        case pugi::node_pi:
            m_out += "<?";
            m_out += node.name();
            if (*node.value()) {
                m_out += ' ';
                m_out += node.value();
            }
            m_out += "?>";
            break;
        case pugi::node_declaration:
            m_out += "<?";
            m_out += node.name();
            Attributes(node);
            m_out += "?>";
            break;
        case pugi::node_doctype:
            m_out += "<!DOCTYPE ";
            m_out += node.value();
            m_out += '>';
            break;
        default:
            break;
        }
    }

    void Close(const pugi::xml_node& node)
    {
        if (!IsElement(node))
            return;
        m_out += "</";
        m_out += node.name();
        m_out.append(BlanksOf(node).end, ' ');
        m_out += '>';
    }

    std::string& m_out;
    const BlankTable& m_blanks;
};

// Markup handed in by a caller, parsed on its own; false when it does not parse.
bool ParseFragment(pugi::xml_document& doc, const std::string& markup)
{
    return doc.load_buffer(markup.data(), markup.size(), kParseOptions, pugi::encoding_utf8);
}

} // namespace

struct CMarkup::Impl
{
    pugi::xml_document doc;
    pugi::xml_node parent = doc; // the level FindElem searches: the document or an element
    pugi::xml_node main;         // null: before the level's first element
    pugi::xml_node child;        // null: before the main element's first child
    BlankTable blanks;

    void Clear()
    {
        doc.reset();
        blanks.clear();
        ResetPos();
    }

    void ResetPos()
    {
        parent = doc;
        main = child = pugi::xml_node();
    }

    bool Parse(const char* data, std::size_t size, pugi::xml_encoding encoding)
    {
        Clear();
        if (!doc.load_buffer(data, size, kParseOptions, encoding))
            doc.reset(); // a clear failure: nothing half-read stays to be found
        return WellFormed();
    }

    bool WellFormed() const
    {
        int elements = 0;
        for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling()) {
            if (IsElement(c))
                ++elements;
            else if (c.type() == pugi::node_cdata ||
                     (c.type() == pugi::node_pcdata && !IsWhitespace(c.value())))
                return false;
        }
        return elements == 1;
    }

    // The same tree and the same positions, node for node.
    void CopyFrom(const Impl& other)
    {
        Clear();
        doc.reset(other.doc);
        const pugi::xml_node otherRoot = other.doc;
        const pugi::xml_node root = doc;
        for (pugi::xml_node from = otherRoot, to = root; from;
             from = NextInTree(from, otherRoot), to = NextInTree(to, root)) {
            if (from == other.parent)
                parent = to;
            if (from == other.main)
                main = to;
            if (from == other.child)
                child = to;
            const auto it = other.blanks.find(from.internal_object());
            if (it != other.blanks.end())
                blanks[to.internal_object()] = it->second;
        }
    }

    // A new, empty element after `after` (at the end of the level when null), on a line of its own.
    pugi::xml_node InsertElement(pugi::xml_node level, const pugi::xml_node& after, const std::string& name)
    {
        const std::string bare(plat::TrimTrailingSpaces(name));
        const std::size_t blankCount = name.size() - bare.size();
        if (!IsValidName(bare) || (level != doc && !IsElement(level)))
            return {};
        pugi::xml_node element;
        if (level == doc) {
            if (LastElementChild(level))
                return {}; // one root only: the document must stay well formed
            element = level.append_child(pugi::node_element);
            level.append_child(pugi::node_pcdata).set_value(kEol);
        } else if (const pugi::xml_node anchor = after ? after : LastElementChild(level)) {
            pugi::xml_node eol = level.insert_child_after(pugi::node_pcdata, anchor);
            eol.set_value(kEol);
            element = level.insert_child_after(pugi::node_element, eol);
        } else {
            level.append_child(pugi::node_pcdata).set_value(kEol);
            element = level.append_child(pugi::node_element);
            level.append_child(pugi::node_pcdata).set_value(kEol);
        }
        element.set_name(bare.c_str());
        if (blankCount)
            blanks[element.internal_object()] = TagBlanks{blankCount, 0};
        return element;
    }

    pugi::xml_node AddElement(pugi::xml_node level, const pugi::xml_node& after, const std::string& name,
                              const std::string& data, int flags)
    {
        pugi::xml_node element = InsertElement(level, after, name);
        if (!element || data.empty())
            return element;
        SetText(element, data, flags);
        const auto it = blanks.find(element.internal_object());
        if (it != blanks.end())
            it->second.end = it->second.start;
        return element;
    }

    pugi::xml_node AddMarkup(pugi::xml_node level, const pugi::xml_node& after, const std::string& subDoc)
    {
        pugi::xml_document parsed;
        if (!ParseFragment(parsed, subDoc))
            return {};
        pugi::xml_node proto;
        for (pugi::xml_node c = parsed.first_child(); c; c = c.next_sibling()) {
            if (IsElement(c) && !proto)
                proto = c;
            else if (c.type() != pugi::node_pcdata || !IsWhitespace(c.value()))
                return {}; // exactly one element, nothing beside it
        }
        if (!proto)
            return {};
        pugi::xml_node element = InsertElement(level, after, proto.name());
        if (!element)
            return {};
        for (pugi::xml_attribute a = proto.first_attribute(); a; a = a.next_attribute())
            element.append_copy(a);
        for (pugi::xml_node c = proto.first_child(); c; c = c.next_sibling())
            element.append_copy(c);
        return element;
    }

    static void SetText(pugi::xml_node& element, const std::string& data, int flags)
    {
        element.remove_children();
        if (data.empty())
            return;
        const auto type = (flags & MNF_WITHCDATA) ? pugi::node_cdata : pugi::node_pcdata;
        element.append_child(type).set_value(data.c_str());
    }

    bool SetData(pugi::xml_node element, const std::string& data, int flags)
    {
        if (!IsElement(element) || HasElementChild(element))
            return false;
        SetText(element, data, flags);
        return true;
    }

    static bool SetAttrib(pugi::xml_node element, const std::string& name, const std::string& value)
    {
        if (!IsElement(element) || !IsValidName(name))
            return false;
        pugi::xml_attribute attribute = element.attribute(name.c_str());
        if (!attribute)
            attribute = element.append_attribute(name.c_str());
        return attribute.set_value(value.c_str());
    }

    // Removes everything below element, and the blanks of the elements removed. Node by node from the
    // leaves up: pugixml frees a subtree by recursion, which a deep one would take beyond the stack.
    void RemoveContent(const pugi::xml_node& element)
    {
        pugi::xml_node node = element;
        for (;;) {
            if (const pugi::xml_node last = node.last_child()) {
                node = last;
                continue;
            }
            if (node == element)
                return;
            pugi::xml_node up = node.parent();
            blanks.erase(node.internal_object());
            up.remove_child(node);
            node = up;
        }
    }

    std::string SubDoc(const pugi::xml_node& element) const
    {
        std::string out;
        if (IsElement(element))
            Writer(out, blanks).Write(element);
        return out;
    }
};

CMarkup::CMarkup() : m_impl(std::make_unique<Impl>()) {}

CMarkup::CMarkup(const CMarkup& other) : m_impl(std::make_unique<Impl>())
{
    m_impl->CopyFrom(*other.m_impl);
}

CMarkup& CMarkup::operator=(const CMarkup& other)
{
    if (this != &other)
        m_impl->CopyFrom(*other.m_impl);
    return *this;
}

CMarkup::~CMarkup() = default;

bool CMarkup::SetDoc(const std::string& doc)
{
    return m_impl->Parse(doc.data(), doc.size(), pugi::encoding_utf8);
}

bool CMarkup::Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        m_impl->Clear();
        return false;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Files may come in UTF-16 with a byte-order mark; pugixml hands every form over as UTF-8.
    return m_impl->Parse(text.data(), text.size(), pugi::encoding_auto);
}

std::string CMarkup::EscapeText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    AppendEscaped(out, text.c_str(), false);
    return out;
}

std::string CMarkup::GetDoc() const
{
    std::string out;
    Writer(out, m_impl->blanks).Write(m_impl->doc);
    return out;
}

bool CMarkup::IsWellFormed() const
{
    return m_impl->WellFormed();
}

bool CMarkup::FindElem(const std::string& name)
{
    Impl& m = *m_impl;
    const pugi::xml_node found = FindElement(m.main ? m.main.next_sibling() : m.parent.first_child(), name);
    if (!found)
        return false;
    m.main = found;
    m.child = pugi::xml_node();
    return true;
}

bool CMarkup::FindChildElem(const std::string& name)
{
    Impl& m = *m_impl;
    // Without a main position the search takes the level's first element as its parent.
    if (!m.main && !FindElem())
        return false;
    const pugi::xml_node found = FindElement(m.child ? m.child.next_sibling() : m.main.first_child(), name);
    if (!found)
        return false;
    m.child = found;
    return true;
}

bool CMarkup::IntoElem()
{
    Impl& m = *m_impl;
    if (!m.main)
        return false;
    m.parent = m.main;
    m.main = m.child;
    m.child = pugi::xml_node();
    return true;
}

bool CMarkup::OutOfElem()
{
    Impl& m = *m_impl;
    if (!IsElement(m.parent))
        return false;
    m.child = m.main;
    m.main = m.parent;
    m.parent = m.parent.parent();
    return true;
}

void CMarkup::ResetPos()
{
    m_impl->ResetPos();
}

void CMarkup::ResetMainPos()
{
    m_impl->main = m_impl->child = pugi::xml_node();
}

void CMarkup::ResetChildPos()
{
    m_impl->child = pugi::xml_node();
}

std::string CMarkup::GetTagName() const
{
    return m_impl->main.name();
}

std::string CMarkup::GetChildTagName() const
{
    return m_impl->child.name();
}

std::string CMarkup::GetData() const
{
    return ElementData(m_impl->main);
}

std::string CMarkup::GetChildData() const
{
    return ElementData(m_impl->child);
}

std::string CMarkup::GetAttrib(const std::string& name) const
{
    return m_impl->main.attribute(name.c_str()).value();
}

std::string CMarkup::GetChildAttrib(const std::string& name) const
{
    return m_impl->child.attribute(name.c_str()).value();
}

std::string CMarkup::GetSubDoc() const
{
    return m_impl->SubDoc(m_impl->main);
}

std::string CMarkup::GetChildSubDoc() const
{
    return m_impl->SubDoc(m_impl->child);
}

bool CMarkup::AddElem(const std::string& name, const std::string& data, int flags)
{
    Impl& m = *m_impl;
    const pugi::xml_node element = m.AddElement(m.parent, m.main, name, data, flags);
    if (!element)
        return false;
    m.main = element;
    m.child = pugi::xml_node();
    return true;
}

bool CMarkup::AddChildElem(const std::string& name, const std::string& data, int flags)
{
    Impl& m = *m_impl;
    if (!m.main)
        return false;
    const pugi::xml_node element = m.AddElement(m.main, m.child, name, data, flags);
    if (!element)
        return false;
    m.child = element;
    return true;
}

bool CMarkup::AddSubDoc(const std::string& subDoc)
{
    Impl& m = *m_impl;
    const pugi::xml_node element = m.AddMarkup(m.parent, m.main, subDoc);
    if (!element)
        return false;
    m.main = element;
    m.child = pugi::xml_node();
    return true;
}

bool CMarkup::AddChildSubDoc(const std::string& subDoc)
{
    Impl& m = *m_impl;
    if (!m.main)
        return false;
    const pugi::xml_node element = m.AddMarkup(m.main, m.child, subDoc);
    if (!element)
        return false;
    m.child = element;
    return true;
}

bool CMarkup::SetAttrib(const std::string& name, const std::string& value)
{
    return Impl::SetAttrib(m_impl->main, name, value);
}

bool CMarkup::SetAttrib(const std::string& name, long long value)
{
    return Impl::SetAttrib(m_impl->main, name, std::to_string(value));
}

bool CMarkup::SetChildAttrib(const std::string& name, const std::string& value)
{
    return Impl::SetAttrib(m_impl->child, name, value);
}

bool CMarkup::SetChildAttrib(const std::string& name, long long value)
{
    return Impl::SetAttrib(m_impl->child, name, std::to_string(value));
}

bool CMarkup::SetData(const std::string& data, int flags)
{
    return m_impl->SetData(m_impl->main, data, flags);
}

bool CMarkup::SetChildData(const std::string& data, int flags)
{
    return m_impl->SetData(m_impl->child, data, flags);
}

bool CMarkup::SetElemContent(const std::string& markup)
{
    Impl& m = *m_impl;
    if (!IsElement(m.main))
        return false;
    pugi::xml_document parsed;
    if (!ParseFragment(parsed, markup))
        return false;
    for (pugi::xml_node c = parsed.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_declaration || c.type() == pugi::node_doctype)
            return false; // only the document itself may hold these
    }
    m.RemoveContent(m.main);
    m.child = pugi::xml_node();
    for (pugi::xml_node c = parsed.first_child(); c; c = c.next_sibling())
        m.main.append_copy(c);
    return true;
}
