#pragma once

// Small COM helpers of the component's backend: owning pointers, the VARIANT conversions of
// arguments and results, and the texts of HRESULTs and dispatch exceptions. Windows only.

#include "component/innerrepplus.h"

#include <oaidl.h>
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace topdata::com {

// Owns one reference to a COM interface.
template <typename T> class Ref final {
public:
    Ref() = default;
    ~Ref() { reset(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept
        : m_p(other.m_p)
    {
        other.m_p = nullptr;
    }
    Ref& operator=(Ref&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_p = other.m_p;
            other.m_p = nullptr;
        }
        return *this;
    }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // For out-parameters: releases what is held and hands out the slot.
    T** put()
    {
        reset();
        return &m_p;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }
    // Gives the reference up without releasing it.
    void abandon() { m_p = nullptr; }
    void reset()
    {
        if (m_p) {
            m_p->Release();
            m_p = nullptr;
        }
    }

private:
    T* m_p = nullptr;
};

// The arguments of one IDispatch::Invoke, stored in reverse order as Invoke takes them.
// Strings become BSTRs, integers VT_I4, Booleans VT_BOOL (VARIANT_TRUE / VARIANT_FALSE).
class DispArgs final {
public:
    explicit DispArgs(const std::vector<SdkArg>& args);
    ~DispArgs();
    DispArgs(const DispArgs&) = delete;
    DispArgs& operator=(const DispArgs&) = delete;

    DISPPARAMS* params() { return &m_params; }
    // The argument's position in declaration order (1-based) for an index in Invoke's array.
    UINT declaredPosition(UINT invokeIndex) const { return static_cast<UINT>(m_variants.size()) - invokeIndex; }
    UINT count() const { return static_cast<UINT>(m_variants.size()); }

private:
    std::vector<VARIANT> m_variants;
    DISPPARAMS m_params{};
};

// Converts a call's result: integer types to int32 (out of range raises), VT_BOOL to 0 or 1,
// VT_BSTR to text, VT_EMPTY to 0. Anything else raises SdkError naming the variant type.
SdkValue fromVariant(const VARIANT& value, std::string_view method);

std::string toUtf8(const wchar_t* text, std::size_t length);
std::string toUtf8(BSTR text);
std::wstring toWide(std::string_view utf8);

// "HRESULT 0x80040154 (Class not registered)": the code in hex and, when the system knows
// one, its description.
std::string hresultText(HRESULT hr);

// The description of a DISP_E_EXCEPTION, deferred fill-in included; frees the EXCEPINFO's strings.
std::string takeExceptionText(EXCEPINFO& info);

} // namespace topdata::com
