#pragma once

// The fields of one message's data, cut by the one field rule of the
// protocol: blanks outside double quotes separate, double quotes toggle
// quoting and are dropped, and there is always at least one field.
//
// The fields are views. A field whose quotes stand only at its ends (the
// common `"hello world"`) is a view into the data itself; only a field with
// a quote inside it (`a"b c"d` gives `ab cd`) is assembled, in a scratch
// buffer that the object keeps. So the views stay valid while both the data
// and this object live, and until the next Split. Reused from message to
// message, the object allocates nothing once its buffers have grown to the
// longest message.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Bnet {

class TFields {
public:
    using const_iterator = std::vector<std::string_view>::const_iterator;

    // Replaces the fields with those of the data. The data must not lie in
    // this object's own scratch.
    void Split(std::string_view data);
    // No fields, as before the first Split.
    void clear() noexcept;

    std::size_t size() const noexcept { return FFields.size(); }
    bool empty() const noexcept { return FFields.empty(); }
    std::string_view operator[](std::size_t index) const { return FFields[index]; }
    const_iterator begin() const noexcept { return FFields.begin(); }
    const_iterator end() const noexcept { return FFields.end(); }

private:
    std::vector<std::string_view> FFields;
    // Holds the assembled fields. Split reserves the data's length before
    // the first byte goes in, and the assembled fields together are never
    // longer than the data: the views into it never move within a Split.
    std::string FScratch;
};

} // namespace Bnet
