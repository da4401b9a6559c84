// Parses arbitrary text with the JSON reader and checks the callback
// protocol: ends never outnumber starts, and a text read whole closes every
// member, array and object it opened.
#include "qvtJSON.h"

#include <cstddef>
#include <cstdint>

namespace {

class Reader : public TSAJ {
public:
    int64_t Open = 0; // members and arrays open
    int64_t Objects = 0; // objects open
    int64_t Deepest = 0;

protected:
    void StartElement(QStringView) override { Deepest = std::max(Deepest, ++Open); }
    void SetElementValue(QStringView) override { }
    void EndElement() override
    {
        if (--Open < 0)
            __builtin_trap();
    }
    void StartObject() override { ++Objects; }
    void EndObject() override
    {
        if (--Objects < 0)
            __builtin_trap();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Reader reader;
    const bool ok = reader.ParseJSON(text);
    if (ok && (reader.Open != 0 || reader.Objects != 0))
        __builtin_trap();
    if (reader.Deepest > 2 * TSAJ::MaxDepth)
        __builtin_trap();
    return 0;
}
