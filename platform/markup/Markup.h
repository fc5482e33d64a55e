// CMarkup: the XML document kit with which the service library, the push clients, the shell extension
// and the upgrader build and read every XML body and file. A document with a cursor over it (a main
// position among the elements of one level and a child position among the main element's children)
// and builders that write the compact form the servers and peers receive: no declaration, no
// indentation, each element on a line of its own ended by CR LF. Stands on pugixml, which stays out of
// this header; platform/markup/README.md states the rules it keeps.
#pragma once

#include <memory>
#include <string>

class CMarkup
{
public:
    // Flags of the data writers.
    enum MarkupNodeFlags
    {
        MNF_WITHCDATA = 0x01, // write the data as a CDATA section instead of escaped text
    };

    CMarkup();
    CMarkup(const CMarkup& other); // a deep copy, positioned where the original stands
    CMarkup& operator=(const CMarkup& other);
    ~CMarkup();

    // Whole document. SetDoc and Load replace the document and put the position before its first
    // element. Text that does not parse leaves an empty document and gives false. Text with several
    // top-level elements (or none) parses and stays navigable, but is not well formed, so gives false.
    bool SetDoc(const std::string& doc);
    bool Load(const std::string& path);
    std::string GetDoc() const;
    bool IsWellFormed() const;

    // Cursor. Every search runs forward from the current position and leaves the position unchanged
    // when nothing is found; an empty name matches any element, trailing blanks of a name are ignored.
    bool FindElem(const std::string& name = std::string());      // next sibling at this level
    bool FindChildElem(const std::string& name = std::string()); // next child of the main element
    bool IntoElem();      // the main element becomes the level, its child position the main position
    bool OutOfElem();     // back up: the element left becomes the main position, the old main its child
    void ResetPos();      // before the document's first element
    void ResetMainPos();  // before the first element of this level
    void ResetChildPos(); // before the main element's first child

    // Reading; an empty text when there is no such position or attribute. Data is the text of an element
    // without child elements, entities resolved and CDATA sections included.
    std::string GetTagName() const;
    std::string GetChildTagName() const;
    std::string GetData() const;
    std::string GetChildData() const;
    std::string GetAttrib(const std::string& name) const;
    std::string GetChildAttrib(const std::string& name) const;
    std::string GetSubDoc() const; // the element's own markup
    std::string GetChildSubDoc() const;

    // Building. A name may end in blanks: they go into the start tag and, for an element created with
    // data, into the end tag as well; readers see the name without them.
    // AddElem adds after the main position (at the end of the level when there is none; the root of an
    // empty document) and makes the new element the main position; AddChildElem adds after the child
    // position (at the end when there is none) and makes it the child position.
    bool AddElem(const std::string& name, const std::string& data = std::string(), int flags = 0);
    bool AddChildElem(const std::string& name, const std::string& data = std::string(), int flags = 0);
    bool AddSubDoc(const std::string& subDoc); // one element given as markup, placed as AddElem does
    bool AddChildSubDoc(const std::string& subDoc);
    bool SetAttrib(const std::string& name, const std::string& value);
    bool SetAttrib(const std::string& name, long long value);
    bool SetChildAttrib(const std::string& name, const std::string& value);
    bool SetChildAttrib(const std::string& name, long long value);
    bool AddAttrib(const std::string& name, const std::string& value) { return SetAttrib(name, value); }
    bool AddAttrib(const std::string& name, long long value) { return SetAttrib(name, value); }
    bool AddChildAttrib(const std::string& name, const std::string& value)
    {
        return SetChildAttrib(name, value);
    }
    bool AddChildAttrib(const std::string& name, long long value) { return SetChildAttrib(name, value); }
    // Replaces the text of an element that has no child elements (false when it has some).
    bool SetData(const std::string& data, int flags = 0);
    bool SetChildData(const std::string& data, int flags = 0);
    // Replaces the main element's content with markup taken as it stands (false when it does not parse).
    bool SetElemContent(const std::string& markup);

    // text as element data is written: "<", "&" and ">" as entities (for bodies assembled by hand).
    static std::string EscapeText(const std::string& text);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
