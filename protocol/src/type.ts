// The TypeBox builders the contract uses, imported one by one: a bundle then
// carries these and what they need, not TypeBox's whole builder namespace
// (about a third less code to load when the companion starts).
import {
  Array as ArrayType,
  Boolean as BooleanType,
  Enum,
  Integer,
  Literal,
  Null,
  Number as NumberType,
  Object as ObjectType,
  Optional,
  Record,
  String as StringType,
  Union,
  Unknown,
} from 'typebox';

export const Type = {
  Array: ArrayType,
  Boolean: BooleanType,
  Enum,
  Integer,
  Literal,
  Null,
  Number: NumberType,
  Object: ObjectType,
  Optional,
  Record,
  String: StringType,
  Union,
  Unknown,
};
