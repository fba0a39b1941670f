/*
 * Carries values and errors across the border between the program's own types and COM's. Before a
 * call, DispArgs turns the arguments into the VARIANT array that Invoke takes; after it,
 * fromVariant turns the result into a 32-bit integer or a text. When a call fails, hresultText and
 * takeExceptionText build the UTF-8 message instead. Memory that COM or the system allocates is
 * freed here, once its contents have been copied.
 */
#include "clock/backends/com/comsupport.h"

#include <oleauto.h>

#include <cstdio>
#include <utility>

namespace topdata::com {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "COM wide strings are UTF-16 on Windows");

namespace {

// The pointer aliases the string's own buffer, so it holds only while the text lives unchanged.
const wchar_t* wide(const std::u16string& text)
{
    return reinterpret_cast<const wchar_t*>(text.data());
}

std::string hex(std::uint32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(value));
    return buffer;
}

std::string typeText(VARTYPE type)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%04X", static_cast<unsigned>(type));
    return buffer;
}

// System messages usually end in a full stop and a line break, which would spoil the brackets or
// code put after them: "Not found.\r\n" becomes "Not found".
std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

// A wider integer result, taken only when it fits: a count or code that does not fit is a fault
// of the component, not a value to wrap around.
template <typename Integer> std::int32_t checkedInt32(Integer value, VARTYPE type, std::string_view method)
{
    // The comparison is by value whatever the signedness: an unsigned 4294967295 is refused, where
    // a plain cast would give -1.
    if (std::in_range<std::int32_t>(value))
        return static_cast<std::int32_t>(value);
    throw SdkError(std::string(method) + ": the component's integer result " + std::to_string(value) + " of type " +
                   typeText(type) + " does not fit in 32 bits");
}

} // namespace

DispArgs::DispArgs(const std::vector<SdkArg>& args)
    : m_variants(args.size())
{
    // Every slot must be a valid empty VARIANT before the first is filled, because the clean-up
    // after a failed allocation clears them all.
    for (VARIANT& v : m_variants)
        VariantInit(&v);
    // Invoke reads its arguments from the last to the first.
    std::size_t slot = args.size();
    for (const SdkArg& arg : args) {
        // With three arguments the first goes to slot 2 and the last to slot 0.
        VARIANT& v = m_variants[--slot];
        if (const auto* n = std::get_if<std::int32_t>(&arg)) {
            V_VT(&v) = VT_I4;
            V_I4(&v) = *n;
        } else if (const auto* b = std::get_if<bool>(&arg)) {
            V_VT(&v) = VT_BOOL;
            // VARIANT_TRUE is -1, not 1, so the C++ value cannot be stored as it is.
            V_BOOL(&v) = *b ? VARIANT_TRUE : VARIANT_FALSE;
        } else {
            const auto& text = std::get<std::u16string>(arg);
            // Allocates a copy with an explicit length, so null characters inside the text
            // survive. The VARIANT owns the copy and VariantClear frees it.
            BSTR bstr = SysAllocStringLen(wide(text), static_cast<UINT>(text.size()));
            if (!bstr) {
                // The destructor does not run for an object whose constructor throws, so the
                // strings allocated so far are freed here.
                for (VARIANT& done : m_variants)
                    VariantClear(&done);
                throw SdkError("out of memory for a text argument of " + std::to_string(text.size()) + " characters");
            }
            V_VT(&v) = VT_BSTR;
            V_BSTR(&v) = bstr;
        }
    }
    // Points into m_variants, so the parameters are valid only while this object lives.
    m_params.rgvarg = m_variants.empty() ? nullptr : m_variants.data();
    m_params.cArgs = static_cast<UINT>(m_variants.size());
    // No argument is named, so the component matches them all by position.
    m_params.rgdispidNamedArgs = nullptr;
    m_params.cNamedArgs = 0;
}

DispArgs::~DispArgs()
{
    for (VARIANT& v : m_variants)
        VariantClear(&v);
}

SdkValue fromVariant(const VARIANT& value, std::string_view method)
{
    VARIANT direct;
    // VariantCopyInd clears its destination first, so the destination must already be a valid
    // VARIANT.
    VariantInit(&direct);
    // A result handed back by reference is read through the reference (the source is not changed).
    HRESULT hr = VariantCopyInd(&direct, const_cast<VARIANT*>(&value));
    if (FAILED(hr))
        throw SdkError(std::string(method) + ": the component's result could not be read: " + hresultText(hr));

    // Frees the copy on every way out, including the throws in the switch below.
    struct Clear {
        VARIANT* v;
        ~Clear() { VariantClear(v); }
    } clear{&direct};

    switch (V_VT(&direct)) {
    // A method that leaves no result reads as 0, which the caller cannot tell from a returned 0.
    case VT_EMPTY:
        return std::int32_t{0};
    case VT_BOOL:
        // Gives 1 for true, not the -1 that COM stores.
        return std::int32_t{V_BOOL(&direct) != VARIANT_FALSE ? 1 : 0};
    case VT_BSTR: {
        BSTR text = V_BSTR(&direct);
        // A null BSTR means an empty text by COM convention. The length comes from the BSTR
        // itself, so inner null characters are kept.
        return text ? std::u16string(reinterpret_cast<const char16_t*>(text), SysStringLen(text)) : std::u16string();
    }
    case VT_I1:
        return std::int32_t{V_I1(&direct)};
    case VT_UI1:
        return std::int32_t{V_UI1(&direct)};
    case VT_I2:
        return std::int32_t{V_I2(&direct)};
    case VT_UI2:
        return std::int32_t{V_UI2(&direct)};
    case VT_I4:
        return std::int32_t{V_I4(&direct)};
    case VT_INT:
        return std::int32_t{V_INT(&direct)};
    case VT_UI4:
        // From here on the type can hold values outside the 32-bit signed range, so each goes
        // through the check.
        return checkedInt32(V_UI4(&direct), V_VT(&direct), method);
    case VT_UINT:
        return checkedInt32(V_UINT(&direct), V_VT(&direct), method);
    case VT_I8:
        return checkedInt32(V_I8(&direct), V_VT(&direct), method);
    case VT_UI8:
        return checkedInt32(V_UI8(&direct), V_VT(&direct), method);
    default:
        throw SdkError(std::string(method) + ": the component returned a value of unexpected type " +
                       typeText(V_VT(&direct)) + " (expected an integer, a Boolean or a text)");
    }
}

std::string toUtf8(const wchar_t* text, std::size_t length)
{
    if (!text || length == 0)
        return {};
    // The first call only measures, the second writes. "é" is one UTF-16 unit but two bytes in
    // UTF-8, so the size cannot be taken from the length. A failed measurement gives an empty
    // string.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size : 0, '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size, nullptr, nullptr);
    return out;
}

std::string toUtf8(BSTR text)
{
    return text ? toUtf8(text, SysStringLen(text)) : std::string();
}

std::wstring toWide(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(size > 0 ? size : 0, L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

std::string hresultText(HRESULT hr)
{
    std::string text = "HRESULT " + hex(static_cast<std::uint32_t>(hr));
    wchar_t* message = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in message, hence the
    // cast. IGNORE_INSERTS leaves placeholders such as %1 alone, as no values are passed for them.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    // Stays null when the system has no text for the code; the result is then the hex number
    // alone.
    if (message) {
        const std::string description = trimmed(toUtf8(message, length));
        LocalFree(message);
        if (!description.empty())
            text += " (" + description + ")";
    }
    return text;
}

std::string takeExceptionText(EXCEPINFO& info)
{
    // A server may put off filling in the details until asked, so this must run before any field
    // is read. The pointer is then cleared so that it runs only once.
    if (info.pfnDeferredFillIn) {
        info.pfnDeferredFillIn(&info);
        info.pfnDeferredFillIn = nullptr;
    }
    std::string description = trimmed(toUtf8(info.bstrDescription));
    const std::string source = toUtf8(info.bstrSource);
    const SCODE scode = info.scode;
    const WORD wCode = info.wCode;
    // The receiver of an EXCEPINFO owns its strings. SysFreeString accepts null, and clearing the
    // pointers afterwards keeps a second call from freeing them twice.
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrHelpFile);
    info.bstrDescription = info.bstrSource = info.bstrHelpFile = nullptr;

    if (description.empty())
        description = "the component raised an error without a description";
    std::string text = description;
    if (!source.empty())
        text += " [" + source + "]";
    // A server reports its error in one of the two fields and leaves the other 0. An scode is
    // shown in hex like an HRESULT, a wCode in decimal: 1001 gives "(code 1001)".
    if (scode != 0)
        text += " (code " + hex(static_cast<std::uint32_t>(scode)) + ")";
    else if (wCode != 0)
        text += " (code " + std::to_string(wCode) + ")";
    return text;
}

} // namespace topdata::com
