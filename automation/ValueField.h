// One property field of a Mossel object and its get and put, as every value object and every stored
// property of a service keeps them: strings are copied (a put keeps the text before the first NUL, a
// get keeps the stored length), VARIANTs are deep-copied both ways, objects are counted references.
// No accessor checks or converts what it is given.
#pragma once

#include "platform/com/BStr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"

template <typename T> class CValueField;

template <> class CValueField<BSTR>
{
public:
    CValueField() = default;
    CValueField(const CValueField&) = delete;
    CValueField& operator=(const CValueField&) = delete;
    ~CValueField() { SysFreeString(m_value); }

    // A failed copy reads as null, as the system's string holder answers.
    HRESULT Get(BSTR* out) const
    {
        if (out)
            *out = m_value ? SysAllocStringByteLen(reinterpret_cast<const char*>(m_value), SysStringByteLen(m_value))
                           : nullptr;
        return S_OK;
    }

    HRESULT Put(BSTR value)
    {
        if (value == m_value)
            return S_OK;
        SysFreeString(m_value);
        m_value = nullptr;
        if (!value)
            return S_OK;
        m_value = SysAllocString(value);
        return m_value ? S_OK : E_OUTOFMEMORY;
    }

    BSTR Value() const { return m_value; }

private:
    BSTR m_value = nullptr;
};

template <typename Number> class CNumberField
{
public:
    // The system writes through the pointer unchecked; a null one is refused here instead of crashing.
    HRESULT Get(Number* out) const
    {
        if (!out)
            return E_POINTER;
        *out = m_value;
        return S_OK;
    }
    HRESULT Put(Number value)
    {
        m_value = value;
        return S_OK;
    }
    Number Value() const { return m_value; }

private:
    Number m_value = 0;
};

template <> class CValueField<LONG> : public CNumberField<LONG>
{
};
template <> class CValueField<VARIANT_BOOL> : public CNumberField<VARIANT_BOOL>
{
};

template <> class CValueField<VARIANT>
{
public:
    CValueField() { VariantInit(&m_value); }
    CValueField(const CValueField&) = delete;
    CValueField& operator=(const CValueField&) = delete;
    ~CValueField() { VariantClear(&m_value); }

    // The caller's VARIANT is cleared and gets a deep copy; it stays untouched when the copy fails.
    HRESULT Get(VARIANT* out) const
    {
        if (!out)
            return S_OK;
        VARIANT copy;
        VariantInit(&copy);
        const HRESULT hr = VariantCopy(&copy, &m_value);
        if (FAILED(hr))
            return hr;
        VariantClear(out);
        *out = copy;
        return S_OK;
    }

    // A failed copy leaves VT_ERROR holding its code.
    HRESULT Put(VARIANT value)
    {
        const HRESULT hr = VariantCopy(&m_value, &value);
        if (FAILED(hr)) {
            m_value.vt = VT_ERROR;
            m_value.scode = hr;
        }
        return hr;
    }

    const VARIANT& Value() const { return m_value; }

private:
    VARIANT m_value;
};

template <> class CValueField<IDispatch*>
{
public:
    CValueField() = default;
    CValueField(const CValueField&) = delete;
    CValueField& operator=(const CValueField&) = delete;
    ~CValueField()
    {
        if (m_value)
            m_value->Release();
    }

    HRESULT Get(IDispatch** out) const
    {
        if (!out)
            return S_OK;
        *out = m_value;
        if (m_value)
            m_value->AddRef();
        return S_OK;
    }

    HRESULT Put(IDispatch* value)
    {
        if (value == m_value)
            return S_OK;
        if (value)
            value->AddRef();
        IDispatch* old = m_value;
        m_value = value;
        if (old)
            old->Release();
        return S_OK;
    }

    IDispatch* Value() const { return m_value; }

private:
    IDispatch* m_value = nullptr;
};
