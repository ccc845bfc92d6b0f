// The query string of a cloud request: parameters in ascending order of their names (bytewise),
// each as name "=" value, joined by "&", both halves form-encoded. Parameters that share a name
// keep the order they were given in. A parameter with an empty value is written "name="; an
// operation that leaves a parameter unset simply does not put it in the list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace oci {

struct QueryParameter {
  std::string name;
  std::string value;
};

// HTML form encoding: A-Z a-z 0-9 "-" "_" "." "~" stay as they are, a blank becomes "+", and
// every other byte becomes "%" and two upper-case hexadecimal digits.
std::string formEncode(std::string_view text);

// One path segment: A-Z a-z 0-9 "-" "_" "~" as they are, every other byte as "%" and two
// upper-case hexadecimal digits; the dot too, so that "." and ".." cannot become dot-segments.
// The segment can never reach another path, a query or a fragment.
std::string pathSegmentEncode(std::string_view text);

// "" when there are no parameters; never begins with "?".
std::string queryString(std::vector<QueryParameter> parameters);

}  // namespace oci
