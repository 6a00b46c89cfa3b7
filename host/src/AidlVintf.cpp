// The declared instances of an interface, as the service manager knows them.
#include <aidl/Vintf.h>
#include <android/binder_manager.h>

namespace android {

std::vector<std::string> getAidlHalInstanceNames(const std::string& descriptor) {
    struct Context {
        const std::string& descriptor;
        std::vector<std::string> names;
    } context{descriptor, {}};
    AServiceManager_forEachDeclaredInstance(
            descriptor.c_str(), &context, [](const char* instance, void* c) {
                auto* ctx = static_cast<Context*>(c);
                ctx->names.push_back(ctx->descriptor + "/" + instance);
            });
    return context.names;
}

}  // namespace android
