// The native half of the script class Date: DateObject, one time value in milliseconds since 1970 UTC (NaN
// for an invalid date), and DateClass, which builds every instance itself (new Date(...)) and answers the
// current time as text when called as a function. The field getters, the shared setter and Date.UTC are
// here too; the texts are date_text.h's, the calendar is vm/core/date_arithmetic.h's.
//
// Other code that stores dates (the object encodings among them) makes a Date with DateClass::create and
// reads one back with DateObject::time().
#pragma once

#include <cstdint>

#include "vm/core/atom.h"
#include "vm/core/class_closure.h"
#include "vm/core/script_object.h"

namespace korvex {

class DateObject : public ScriptObject {
 public:
  // A date of the given time value, stored as it comes (callers clip where the rules ask for it).
  DateObject(VTable* ivtable, ScriptObject* delegate, double time);
  ~DateObject() override;

  double time() const { return time_; }
  // Stores timeClip(value) and answers what was stored.
  double setTime(double value);

  // Field `index` of the date: 0 to 7 the UTC year, month, day of month, week day, hours, minutes,
  // seconds and milliseconds; 8 to 15 the same in local time; 16 the zone offset in minutes west of UTC;
  // 17 the time value. NaN for every field of an invalid date; 0 for an index outside 0 to 17.
  double getField(int32_t index) const;
  // The shared setter of the fourteen field setters: index 1 to 7 (year, month, date, hours, minutes,
  // seconds, milliseconds) sets local fields from that position on, -1 to -7 UTC ones. The arguments
  // fill the positions in order (ToNumber each); a NaN among them invalidates the date. Answers the new
  // time value.
  double setFields(int32_t index, const Atom* args, uint32_t count);

  // "<", the full text form, ">@" and the object's atom in hexadecimal.
  void printIdentity(PrintWriter& out) override;

 private:
  double time_;
};

class DateClass : public ClassClosure {
 public:
  // Makes the prototype: an invalid Date whose delegate is Object's prototype.
  explicit DateClass(VTable* cvtable);

  // A new Date of the class with the given time value (stored unclipped).
  DateObject* create(double time);

  // new Date(): now; new Date(x): a string parsed, anything else ToNumber, clipped; new Date(y, m, ...):
  // local fields composed, not clipped.
  Atom construct(int32_t argc, Atom* argv) override;
  // Date(...): the current time in the full text form, whatever the arguments.
  Atom call(int32_t argc, Atom* argv) override;

  // Date.UTC with its seven values converted (the missing ones given as date 1 and 0 for the rest).
  static double utc(const double fields[7]);
};

}  // namespace korvex
