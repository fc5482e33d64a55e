// mossel-host's bridge between JavaScript (QJSEngine) and automation objects. A page's object is a
// JavaScript wrapper (made by the page prelude's __wrap) around a CDispatchBridge, which holds one
// IDispatch and reaches its members by name; the members' names come from the object's type
// information. Values cross in both directions by VariantToJs and JsToVariant:
//
//   VT_I4, VT_UI4, VT_I2, VT_R8 ... <-> number        VT_BSTR (UTF-16)  <-> string
//   VT_BOOL                         <-> boolean       VT_EMPTY          --> undefined
//   VT_DISPATCH                     <-> wrapped object (null <-> null); a page function becomes a
//                                       callback object whose DISPID 0 calls it
//   VT_ARRAY | VT_VARIANT           <-> array
//
// Everything runs on the page's thread.
#pragma once

#include "platform/com/AutoTypes.h"

#include <QJSValue>
#include <QObject>
#include <QStringList>

struct IDispatch;
class QJSEngine;

namespace mosselhost {

class CDispatchBridge final : public QObject
{
    Q_OBJECT
public:
    CDispatchBridge(QJSEngine& engine, IDispatch* object); // takes the reference
    ~CDispatchBridge() override;

    Q_INVOKABLE QStringList properties() const;
    Q_INVOKABLE QStringList methods() const;
    Q_INVOKABLE QJSValue get(const QString& name);
    Q_INVOKABLE void put(const QString& name, const QJSValue& value);
    Q_INVOKABLE QJSValue call(const QString& name, const QJSValue& args);

    IDispatch* Object() const { return m_object; }

private:
    HRESULT Invoke(const QString& name, WORD flags, std::vector<VARIANT>& scriptOrder, VARIANT* result);

    QJSEngine& m_engine;
    IDispatch* m_object;
    QStringList m_properties;
    QStringList m_methods;
};

// The wrapper a page sees for object (null gives null); takes the reference.
QJSValue Wrap(QJSEngine& engine, IDispatch* object);
QJSValue VariantToJs(QJSEngine& engine, const VARIANT& value);
// The caller clears the result.
VARIANT JsToVariant(QJSEngine& engine, const QJSValue& value);

} // namespace mosselhost
