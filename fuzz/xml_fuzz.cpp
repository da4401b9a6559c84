// Tokenizes arbitrary text with the XML reader, whole and line by line. Every
// input must end without a fault; each delivered tag's attributes are split.
#include "qvtXml.h"

#include <cstddef>
#include <cstdint>

namespace {

class Reader : public TqvtXML {
public:
    qsizetype Seen = 0;

protected:
    void DoText() override { Seen += NodeText().size(); }
    void DoTag() override
    {
        const TStringList& params = NodeParams();
        for (int32_t i = 0; i < params.Count(); ++i)
            Seen += params[i].size();
        Seen += NodeTag().size();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Reader reader;
    reader.setXml(QString::fromUtf8(bytes));
    // Every delivered piece is cut from the input (entities only shrink it);
    // the "!--" of comments and the "=" of attribute lines add a few.
    if (reader.Seen > 4 * (bytes.size() + 16))
        __builtin_trap();
    TMemoryStream stream(bytes);
    reader.LoadFromStream(stream);
    return 0;
}
