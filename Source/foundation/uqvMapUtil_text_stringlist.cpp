// The string list whose searches ignore ASCII case only.
#include "uqvMapUtil_text.h"

int TFStringList::CompareStrings(const QString& a, const QString& b) const { return CompareTextAscii(a, b); }

int32_t TFStringList::SubIndexOf(const QString& s) const
{
    for (int32_t i = 0; i < Count(); ++i) {
        if (Strings(i).contains(s, Qt::CaseSensitive))
            return i;
    }
    return -1;
}
