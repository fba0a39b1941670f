#pragma once

#include "component/innerrepplus.h"

#include <functional>
#include <memory>

namespace topdata {

// Creates a backend of the component; chosen by the settings (see clock/backends/backends.h).
using SdkBackendFactory = std::function<std::unique_ptr<InnerRepPlusInterface>()>;

// The wrapper that a clock window holds for one connection. It is created without a
// backend; the first call creates one, and it is kept until the wrapper is destroyed.
// Whatever a backend throws reaches the caller as SdkError.
class TInnerRepPlusSDK final : public InnerRepPlusInterface {
public:
    explicit TInnerRepPlusSDK(SdkBackendFactory factory)
        : m_factory(std::move(factory))
    {
    }
    TInnerRepPlusSDK(const TInnerRepPlusSDK&) = delete;
    TInnerRepPlusSDK& operator=(const TInnerRepPlusSDK&) = delete;

    SdkValue invoke(std::string_view method, const std::vector<SdkArg>& args) override
    {
        try {
            if (!m_backend) {
                if (m_factory)
                    m_backend = m_factory();
                if (!m_backend)
                    throw SdkError("o componente do relógio não pôde ser criado");
            }
            return m_backend->invoke(method, args);
        } catch (const SdkError&) {
            throw;
        } catch (const std::exception& e) {
            throw SdkError(std::string(method) + ": " + e.what());
        }
    }

private:
    SdkBackendFactory m_factory;
    std::unique_ptr<InnerRepPlusInterface> m_backend;
};

} // namespace topdata
