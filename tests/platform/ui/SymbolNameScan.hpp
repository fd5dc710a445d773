#pragma once
#include <string>
#include <vector>

namespace zuno::testing {

struct SourceText {
    std::string path;
    std::string text;
    bool declarationsOnly = false;  // read for what its declarations name, not for names it passes
};

struct FoundSymbol {
    std::string name;
    std::string where;  // "path:line"
};

// The symbol names the sources hand to the symbol view, as far as their own names tell: a string
// literal shaped like a symbol name ("clock", "person.2.fill") is one where it is
//   - an argument for a parameter named like a symbol ("symbol", "icon", "systemImage", ...) of a
//     function or lambda the sources declare (the view layer's SystemImage, Label, Button, tabItem
//     among them),
//   - the field named like one of an aggregate the sources declare, in a braced initialiser of that
//     type, or of an unnamed element list with exactly that type's number of fields,
//   - given to (or compared with) a variable or member named like one,
//   - returned by a function named like one.
// Names built at run time are out of reach.
std::vector<FoundSymbol> symbolNamesIn(const std::vector<SourceText>& sources);

} // namespace zuno::testing
