// key=value text, one pair a line, parsed into an ordered map. Keys hold
// no '=': a line splits at its first '=' so that values (addresses with a
// query, for one) may hold any number of them.
//
// One PropertySet belongs to one thread.
#ifndef UPDATE_PROPERTY_SET_H_
#define UPDATE_PROPERTY_SET_H_

#include <map>
#include <string>

class PropertySet {
 public:
  PropertySet() = default;
  virtual ~PropertySet() = default;

  // Replaces the map with the pairs of |text|. Lines end at CR, LF or the
  // end; a line of at most one byte, one without '=' or one starting with
  // '=' is skipped; key and value are trimmed; a later line wins. Each
  // stored pair is echoed to standard output as "[key]=[value]", control
  // characters other than TAB shown as "\xNN".
  void ParseString(const std::string& text);
  // Parses the file at |path|; false, with the map empty, when it cannot be
  // read.
  bool LoadFromFile(const std::string& path);

  // The value of |key|, or |fallback| when it is absent.
  std::string GetString(const std::string& key, const std::string& fallback) const;
  // The value of |key| read by StringUtils::ToInt, or |fallback| when it is
  // absent or no number.
  int GetInt(const std::string& key, int fallback) const;

 private:
  std::map<std::string, std::string> values_;
};

#endif  // UPDATE_PROPERTY_SET_H_
