// hw_get_module: finds <id>.<variant>.so in the module directories, loads it and checks its
// module header, as libhardware does.
#include <dlfcn.h>
#include <errno.h>
#include <hardware/hardware.h>
#include <log/log.h>
#include <string.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr const char* kTag = "HAL";
// What libhardware searches on a 64-bit device, in its order.
constexpr const char* kDevicePath = "/odm/lib64/hw:/vendor/lib64/hw:/system/lib64/hw";

std::vector<std::string> ModuleDirectories() {
    const char* path = getenv("HOST_HAL_LIBRARY_PATH");
    std::string list = path != nullptr ? path : kDevicePath;
    std::vector<std::string> dirs;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) dirs.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return dirs;
}

// The variants to try, in order: the one that stands in for the property ro.hardware.<name>,
// then "default".
std::vector<std::string> Variants(const std::string& name) {
    std::string variable = "HOST_HAL_VARIANT_";
    for (char c : name) {
        variable += std::isalnum(static_cast<unsigned char>(c))
                            ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                            : '_';
    }
    std::vector<std::string> variants;
    const char* variant = getenv(variable.c_str());
    if (variant != nullptr && variant[0] != '\0') variants.push_back(variant);
    variants.push_back("default");
    return variants;
}

// On failure *module is null, as libhardware leaves it.
int Load(const char* id, const std::string& path, const hw_module_t** module) {
    *module = nullptr;
    // Loads of one module from several threads write the same dso: keep them apart.
    static std::mutex loading;
    std::lock_guard<std::mutex> lock(loading);
    void* handle = dlopen(path.c_str(), RTLD_NOW);
    if (handle == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "load: module=%s\n%s", path.c_str(),
                            dlerror());
        return -EINVAL;
    }
    auto* hmi = static_cast<hw_module_t*>(dlsym(handle, HAL_MODULE_INFO_SYM_AS_STR));
    if (hmi == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "load: couldn't find symbol %s",
                            HAL_MODULE_INFO_SYM_AS_STR);
        dlclose(handle);
        return -EINVAL;
    }
    if (hmi->id == nullptr || strcmp(id, hmi->id) != 0) {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "load: id=%s != hmi->id=%s", id,
                            hmi->id != nullptr ? hmi->id : "(null)");
        dlclose(handle);
        return -EINVAL;
    }
    // A module is never unloaded; loading it again gives the same handle and header.
    hmi->dso = handle;
    *module = hmi;
    return 0;
}

}  // namespace

int hw_get_module_by_class(const char* class_id, const char* inst,
                           const struct hw_module_t** module) {
    if (class_id == nullptr || module == nullptr) return -EINVAL;
    std::string name = class_id;
    if (inst != nullptr) name += std::string(".") + inst;
    const std::vector<std::string> dirs = ModuleDirectories();
    for (const std::string& variant : Variants(name)) {
        for (const std::string& dir : dirs) {
            std::string path = dir + "/" + name + "." + variant + ".so";
            // The module of an instance still names its class as its id.
            if (access(path.c_str(), R_OK) == 0) return Load(class_id, path, module);
        }
    }
    return -ENOENT;
}

int hw_get_module(const char* id, const struct hw_module_t** module) {
    return hw_get_module_by_class(id, nullptr, module);
}
