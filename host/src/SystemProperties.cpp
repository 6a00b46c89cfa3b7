// __system_property_get over the environment (see <sys/system_properties.h>).
#include <sys/system_properties.h>

#include <cstdlib>
#include <cstring>
#include <string>

int __system_property_get(const char* name, char* value) {
    std::string variable = "HOST_PROPERTY_";
    for (const char* p = name; *p != '\0'; ++p) variable.push_back(*p == '.' ? '_' : *p);
    const char* set = getenv(variable.c_str());
    const size_t length = set != nullptr ? strnlen(set, PROP_VALUE_MAX - 1) : 0;
    if (length > 0) memcpy(value, set, length);
    value[length] = '\0';
    return static_cast<int>(length);
}
