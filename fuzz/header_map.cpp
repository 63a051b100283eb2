// HeaderMap against a plain map of canonical names to values. Input: a
// sequence of operations with their names and values, as libFuzzer's data
// provider reads them (texts from the front, choices from the back).

#include "check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <map>
#include <vector>

namespace {

using fuzz::check;
using Model = std::map<std::string, std::vector<std::string>>;

enum class Operation { Set, Add, Remove, SetFromMap, AddFromMap, kMaxValue = AddFromMap };

/// The name for the next operation: a fresh one, or one used before with the
/// letter case of its first bytes flipped, so that names meet often.
std::string nextName(FuzzedDataProvider& in, std::vector<std::string>& used)
{
    if (used.empty() || in.ConsumeBool()) {
        used.push_back(in.ConsumeRandomLengthString(24));
        return used.back();
    }
    std::string name = used[in.ConsumeIntegralInRange<std::size_t>(0, used.size() - 1)];
    const auto flips = in.ConsumeIntegral<std::uint8_t>();
    for (std::size_t i = 0; i < name.size() && i < 8; ++i) {
        const char c = name[i];
        if ((flips >> i & 1) != 0 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            name[i] = static_cast<char>(c ^ 0x20);
        }
    }
    return name;
}

std::string_view modelGet(const Model& model, std::string_view name)
{
    const auto found = model.find(http::canonicalHeaderName(name));
    return found == model.end() ? std::string_view{} : std::string_view(found->second.front());
}

/// What the map says of one name, after each operation. `key` is the
/// name's canonical form.
void checkName(const http::HeaderMap& map, const Model& model, std::string_view name, const std::string& key)
{
    const auto found = model.find(key);
    check(map.has(name) == (found != model.end()), "has agrees with the model");
    check(map.get(name) == (found == model.end() ? std::string_view{} : std::string_view(found->second.front())),
          "get agrees with the model");
    const auto values = map.values(name);
    const std::size_t count = found == model.end() ? 0 : found->second.size();
    check(values.size() == count, "values agree with the model");
    for (std::size_t i = 0; i < count; ++i) {
        check(values[i] == found->second[i], "a name holds its values in the order added");
    }
    check(map.empty() == model.empty(), "empty agrees with the model");
}

/// Every field with every value, in order. Once, at the end: after every
/// operation, the checks would grow as the square of the input.
void checkWhole(const http::HeaderMap& map, const Model& model)
{
    auto field = map.begin();
    for (const auto& [modelName, modelValues] : model) {
        check(field != map.end() && (*field).name == modelName, "fields come in byte order of their names");
        check((*field).values.size() == modelValues.size(), "a field holds the values added");
        std::size_t i = 0;
        for (const std::string_view value : (*field).values) {
            check(value == modelValues[i++], "a field holds its values in the order added");
        }
        ++field;
    }
    check(field == map.end(), "the map holds no field beyond the model's");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    http::HeaderMap map;
    Model model;
    std::vector<std::string> used;
    while (in.remaining_bytes() > 0) {
        const auto operation = in.ConsumeEnum<Operation>();
        const std::string name = nextName(in, used);
        const std::string key = http::canonicalHeaderName(name);
        switch (operation) {
        case Operation::Set:
        case Operation::Add: {
            const std::string value = in.ConsumeRandomLengthString(24);
            if (operation == Operation::Set) {
                map.set(name, value);
                model[key] = {value};
            } else {
                map.add(name, value);
                model[key].push_back(value);
            }
            break;
        }
        case Operation::Remove:
            map.remove(name);
            model.erase(key);
            break;
        // A value that is a view into the map itself, as when one field is
        // copied to another.
        case Operation::SetFromMap:
        case Operation::AddFromMap: {
            const std::string source = nextName(in, used);
            const std::string value(modelGet(model, source));
            if (operation == Operation::SetFromMap) {
                map.set(name, map.get(source));
                model[key] = {value};
            } else {
                map.add(name, map.get(source));
                model[key].push_back(value);
            }
            break;
        }
        }
        checkName(map, model, name, key);
    }
    checkWhole(map, model);
    return 0;
}
