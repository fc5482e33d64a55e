// An owning interface pointer: releases at the end of its scope, AddRefs on copy.
#pragma once

#include "platform/com/Unknown.h"

#include <utility>

template <typename T> class CComPtr
{
public:
    CComPtr() = default;
    CComPtr(T* p) : m_p(p) // NOLINT: takes a new reference, as the system's smart pointer does
    {
        if (m_p)
            m_p->AddRef();
    }
    CComPtr(const CComPtr& other) : CComPtr(other.m_p) {}
    CComPtr(CComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~CComPtr() { Release(); }

    CComPtr& operator=(const CComPtr& other)
    {
        CComPtr(other).Swap(*this);
        return *this;
    }
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        CComPtr(std::move(other)).Swap(*this);
        return *this;
    }

    void Release()
    {
        if (T* p = std::exchange(m_p, nullptr))
            p->Release();
    }
    // Takes over a reference the caller already owns.
    void Attach(T* p)
    {
        Release();
        m_p = p;
    }
    T* Detach() { return std::exchange(m_p, nullptr); }
    void Swap(CComPtr& other) noexcept { std::swap(m_p, other.m_p); }

    // For out parameters: the pointer must be empty.
    T** operator&() { return &m_p; }
    void** PutVoid() { return reinterpret_cast<void**>(&m_p); }
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }
    operator T*() const { return m_p; } // NOLINT: passes as the raw pointer, as callers expect
    explicit operator bool() const { return m_p != nullptr; }

    template <typename Q> HRESULT QueryInterface(CComPtr<Q>& out) const
    {
        out.Release();
        return m_p ? m_p->QueryInterface(Q::kIid, out.PutVoid()) : E_POINTER;
    }

private:
    T* m_p = nullptr;
};
