#include "clock/backends/com/combackend.h"

#include "clock/backends/com/comsupport.h"

#include <objbase.h>
#include <oleauto.h>

#include <string>
#include <unordered_map>

namespace topdata {

namespace {

// The calling thread's COM apartment: initialised as a single-threaded apartment on first
// use and kept until the thread ends, so that the component's DLL stays loaded between the
// short-lived objects that the clock window creates. A thread that already entered COM is
// taken as it is: S_FALSE is balanced at the thread's end, and a thread already in the
// multithreaded apartment (RPC_E_CHANGED_MODE) stays there; COM then hands us a proxy.
class Apartment final {
public:
    Apartment() = default;
    ~Apartment()
    {
        if (m_initialised)
            CoUninitialize();
    }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;

    void enter(std::string_view method)
    {
        if (m_initialised || m_otherMode)
            return;
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (hr == RPC_E_CHANGED_MODE) {
            m_otherMode = true;
            return;
        }
        if (FAILED(hr))
            throw SdkError(std::string(method) +
                           ": COM could not be initialised on this thread: " + com::hresultText(hr));
        m_initialised = true;
    }

private:
    bool m_initialised = false;
    bool m_otherMode = false;
};

GUID guidOf(const char* text, const char* what)
{
    GUID guid{};
    std::wstring wide = com::toWide(text);
    const HRESULT hr = CLSIDFromString(wide.data(), &guid);
    if (FAILED(hr))
        throw SdkError(std::string("the ") + what + " " + text + " is not a valid GUID: " + com::hresultText(hr));
    return guid;
}

} // namespace

class ComDispatchBackend::Connection final {
public:
    explicit Connection(bool proprio)
        : m_proprio(proprio)
    {
    }
    ~Connection()
    {
        // An apartment's pointers may only be released on its own thread; on any other thread,
        // whose apartment may already be gone with the component's DLL, the reference is left.
        if (m_dispatch && GetCurrentThreadId() != m_thread)
            m_dispatch.abandon();
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    SdkValue call(std::string_view method, const std::vector<SdkArg>& args)
    {
        if (!m_dispatch)
            bind(method);
        else if (GetCurrentThreadId() != m_thread)
            throw SdkError(std::string(method) +
                           ": the clock component was created on another thread and can only be called there");
        return invoke(method, args, dispatchId(method));
    }

private:
    void bind(std::string_view method)
    {
        thread_local Apartment apartment;
        apartment.enter(method);

        const CLSID clsid = guidOf(kInnerRepPlusClsid, "component's CLSID");
        const IID iid = guidOf(kInnerRepPlusIid, "component's IID");
        const std::string component = std::string("the clock component InnerRepPlusSDK ") + kInnerRepPlusClsid;

        // An object already running (registered in the running-object table) is shared, unless
        // this backend must own its object; MK_E_UNAVAILABLE, the usual answer, means there is none.
        com::Ref<IUnknown> unknown;
        if (m_proprio || FAILED(GetActiveObject(clsid, nullptr, unknown.put()))) {
            unknown.reset();
            const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                                IID_IUnknown, unknown.putVoid());
            if (hr == REGDB_E_CLASSNOTREG)
                throw SdkError(std::string(method) + ": " + component +
                               " is not registered on this computer: " + com::hresultText(hr));
            if (FAILED(hr) || !unknown)
                throw SdkError(std::string(method) + ": " + component +
                               " could not be created: " + com::hresultText(hr));
        }

        // The component's own interface, not just any IDispatch: a different object registered
        // under the CLSID would otherwise take our calls by name and answer them its own way.
        com::Ref<IDispatch> dispatch;
        const HRESULT hr = unknown->QueryInterface(iid, dispatch.putVoid());
        if (FAILED(hr) || !dispatch)
            throw SdkError(std::string(method) + ": " + component + " does not offer its interface " +
                           "InnerRepPlusInterface " + kInnerRepPlusIid + ": " + com::hresultText(hr));
        m_dispatch = std::move(dispatch);
        m_thread = GetCurrentThreadId();
    }

    DISPID dispatchId(std::string_view method)
    {
        std::string key(method);
        if (auto found = m_ids.find(key); found != m_ids.end())
            return found->second;
        std::wstring name = com::toWide(method);
        LPOLESTR names[] = {name.data()};
        DISPID id = DISPID_UNKNOWN;
        const HRESULT hr = m_dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr))
            throw SdkError(key + ": the clock component has no method of this name: " + com::hresultText(hr));
        m_ids.emplace(std::move(key), id);
        return id;
    }

    SdkValue invoke(std::string_view method, const std::vector<SdkArg>& args, DISPID id)
    {
        com::DispArgs dispArgs(args);
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO exception{};
        UINT argError = 0;

        // Every call wants its result, so it goes as a method call that may also be a property
        // read: the component's parameterless reads are methods with a result, and a server
        // that declares one of them as a property still answers it.
        const HRESULT hr = m_dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                              dispArgs.params(), &result, &exception, &argError);
        if (FAILED(hr)) {
            VariantClear(&result);
            throw SdkError(failureText(method, hr, exception, dispArgs, argError));
        }
        struct Clear {
            VARIANT* v;
            ~Clear() { VariantClear(v); }
        } clear{&result};
        return com::fromVariant(result, method);
    }

    static std::string failureText(std::string_view method, HRESULT hr, EXCEPINFO& exception, const com::DispArgs& args,
                                   UINT argError)
    {
        const std::string name(method);
        switch (hr) {
        case DISP_E_EXCEPTION:
            return name + ": " + com::takeExceptionText(exception) + "; " + com::hresultText(hr);
        case DISP_E_TYPEMISMATCH:
        case DISP_E_PARAMNOTFOUND:
            if (argError < args.count())
                return name + ": the clock component refused argument " +
                       std::to_string(args.declaredPosition(argError)) + " of " + std::to_string(args.count()) + ": " +
                       com::hresultText(hr);
            break;
        case DISP_E_BADPARAMCOUNT:
            return name + ": the clock component expects another number of arguments than " +
                   std::to_string(args.count()) + ": " + com::hresultText(hr);
        default:
            break;
        }
        return name + ": the call to the clock component failed: " + com::hresultText(hr);
    }

    bool m_proprio; // a new object, never one from the running-object table
    com::Ref<IDispatch> m_dispatch;
    DWORD m_thread = 0;
    std::unordered_map<std::string, DISPID> m_ids;
};

ComDispatchBackend::ComDispatchBackend(Objeto objeto)
    : m_objeto(objeto)
{
}

ComDispatchBackend::~ComDispatchBackend() = default;

SdkValue ComDispatchBackend::invoke(std::string_view method, const std::vector<SdkArg>& args)
{
    if (!m_connection)
        m_connection = std::make_unique<Connection>(m_objeto == Objeto::Proprio);
    return m_connection->call(method, args);
}

} // namespace topdata
