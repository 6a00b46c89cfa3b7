// The system property read over the environment (see <sys/system_properties.h>).
#include <sys/system_properties.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

struct prop_info {
    std::string name;
    std::string variable;  // HOST_PROPERTY_<name>
};

namespace {

// Never destroyed, as bionic's records are not: a record found stays valid.
struct Records {
    std::mutex lock;
    // Keyed by property name, not by variable: a.b and a_b both read HOST_PROPERTY_a_b but get
    // separate records.
    std::map<std::string, prop_info*> byName;
};

Records& GetRecords() {
    static Records* records = new Records;
    return *records;
}

}  // namespace

// The environment decides whether a property exists: with no variable set there is no record.
// While it stays set, repeated finds of one name return the same pointer.
const prop_info* __system_property_find(const char* name) {
    std::string variable = "HOST_PROPERTY_";
    for (const char* p = name; *p != '\0'; ++p) variable.push_back(*p == '.' ? '_' : *p);
    if (getenv(variable.c_str()) == nullptr) return nullptr;
    Records& records = GetRecords();
    std::lock_guard<std::mutex> lock(records.lock);
    prop_info*& record = records.byName[name];
    if (record == nullptr) record = new prop_info{name, variable};
    return record;
}

void __system_property_read_callback(const prop_info* pi,
                                     void (*callback)(void* cookie, const char* name,
                                                      const char* value, uint32_t serial),
                                     void* cookie) {
    // Read anew at each call, so a change made after the find is seen, and a variable unset since
    // then gives an empty value. The serial is 0 either way.
    const char* value = getenv(pi->variable.c_str());
    callback(cookie, pi->name.c_str(), value != nullptr ? value : "", 0);
}
