// The preference maps as data, and the mapped loads and saves over the host's 'ot' records.
#include "pdk/fxpreferences.h"

#include <cstring>
#include <iterator>

namespace {

// Each row: done, tag characters, item (0 for -2), incidence, offset in the structure, word
// index in the source record, field size, conversion.
// 22 fields, 48 bytes
PREFERENCE_LOCATION_MAPRECORD EDTPageFormatPrefsScore_MAP_ARRAY[] = {
    {0, {'1', '4'}, 0, 0, 0, 0, 4, MAP_HIGH_FIRST}, {0, {'1', '5'}, 0, 0, 4, 2, 4, MAP_HIGH_FIRST},
    {0, {'3', '9'}, 0, 0, 8, 2, 2, MAP_COPY},       {0, {'1', '6'}, 0, 0, 10, 0, 2, MAP_COPY},
    {0, {'1', '6'}, 0, 0, 12, 1, 2, MAP_COPY},      {0, {'1', '6'}, 0, 0, 14, 2, 2, MAP_COPY},
    {0, {'1', '6'}, 0, 0, 16, 3, 2, MAP_COPY},      {0, {'0', '2'}, 0, 0, 18, 0, 2, MAP_COPY},
    {0, {'0', '2'}, 0, 0, 20, 1, 2, MAP_COPY},      {0, {'0', '2'}, 0, 0, 22, 2, 2, MAP_COPY},
    {0, {'0', '2'}, 0, 0, 24, 3, 2, MAP_COPY},      {0, {'1', '7'}, 0, 0, 26, 0, 2, MAP_COPY},
    {0, {'1', '7'}, 0, 0, 28, 1, 2, MAP_COPY},      {0, {'1', '7'}, 0, 0, 30, 3, 2, MAP_COPY},
    {0, {'1', '7'}, 0, 0, 32, 2, 2, MAP_COPY},      {0, {'0', '1'}, 0, 0, 34, 4, 2, MAP_COPY},
    {0, {'0', '2'}, 0, 0, 36, 4, 2, MAP_COPY},      {0, {'1', '3'}, 0, 0, 38, 5, 2, MAP_COPY},
    {0, {'1', '3'}, 0, 0, 40, 4, 2, MAP_COPY},      {0, {'0', '2'}, 0, 0, 42, 5, 2, MAP_COPY},
    {0, {'0', '3'}, 0, 0, 44, 0, 2, MAP_COPY},      {0, {'0', '3'}, 0, 0, 46, 1, 2, MAP_COPY},
};

// 25 fields, 50 bytes
PREFERENCE_LOCATION_MAPRECORD EDTExtractPrefs_MAP_ARRAY[] = {
    {0, {'7', '7'}, 0, 4, 0, 1, 2, MAP_COPY},  {0, {'7', '7'}, 0, 4, 2, 2, 2, MAP_COPY},
    {0, {'7', '7'}, 0, 4, 4, 3, 2, MAP_COPY},  {0, {'7', '7'}, 0, 4, 6, 4, 2, MAP_COPY},
    {0, {'7', '7'}, 0, 4, 8, 5, 2, MAP_COPY},  {0, {'7', '7'}, 0, 5, 10, 0, 2, MAP_COPY},
    {0, {'7', '7'}, 0, 5, 12, 1, 2, MAP_COPY}, {0, {'7', '7'}, 0, 5, 14, 2, 2, MAP_COPY},
    {0, {'7', '7'}, 0, 5, 16, 3, 2, MAP_COPY}, {0, {'7', '7'}, 0, 5, 18, 4, 2, MAP_COPY},
    {0, {'7', '7'}, 0, 5, 20, 5, 2, MAP_COPY}, {0, {'7', '7'}, 0, 6, 22, 0, 2, MAP_COPY},
    {0, {'7', '7'}, 0, 6, 24, 1, 2, MAP_COPY}, {0, {'7', '7'}, 0, 6, 26, 2, 2, MAP_COPY},
    {0, {'7', '7'}, 0, 6, 28, 3, 2, MAP_COPY}, {0, {'7', '7'}, 0, 6, 30, 4, 2, MAP_COPY},
    {0, {'7', '7'}, 0, 6, 32, 5, 2, MAP_COPY}, {0, {'7', '7'}, 0, 7, 34, 0, 2, MAP_COPY},
    {0, {'7', '7'}, 0, 7, 36, 1, 2, MAP_COPY}, {0, {'7', '7'}, 0, 7, 38, 2, 2, MAP_COPY},
    {0, {'7', '7'}, 0, 7, 40, 3, 2, MAP_COPY}, {0, {'7', '7'}, 0, 7, 46, 4, 2, MAP_COPY},
    {0, {'7', '7'}, 0, 7, 48, 5, 2, MAP_COPY}, {0, {'7', '7'}, 0, 8, 42, 0, 2, MAP_COPY},
    {0, {'7', '7'}, 0, 8, 44, 1, 2, MAP_COPY},
};

// 7 fields, 14 bytes
PREFERENCE_LOCATION_MAPRECORD EDTPlaybackPrefs_MAP_ARRAY[] = {
    {0, {'1', '3'}, 0, 0, 0, 1, 2, MAP_COPY},  {0, {'3', '9'}, 0, 0, 2, 3, 2, MAP_COPY},
    {0, {'3', '6'}, 0, 0, 4, 0, 2, MAP_COPY},  {0, {'3', '6'}, 0, 0, 6, 5, 2, MAP_COPY},
    {0, {'3', '7'}, 0, 0, 8, 0, 2, MAP_COPY},  {0, {'3', '7'}, 0, 0, 10, 1, 2, MAP_COPY},
    {0, {'3', '7'}, 0, 0, 12, 2, 2, MAP_COPY},
};

// 43 fields, 96 bytes
PREFERENCE_LOCATION_MAPRECORD EDTSmartShapePrefs_MAP_ARRAY[] = {
    {0, {'9', '2'}, 0, 0, 0, 0, 2, MAP_COPY},         {0, {'9', '2'}, 0, 0, 2, 1, 2, MAP_COPY},
    {0, {'9', '2'}, 0, 0, 4, 2, 2, MAP_COPY},         {0, {'9', '2'}, 0, 0, 6, 3, 2, MAP_COPY},
    {0, {'F', 'I'}, 11, 0, 8, 0, 2, MAP_COPY},        {0, {'F', 'I'}, 11, 0, 10, 1, 2, MAP_COPY},
    {0, {'F', 'I'}, 12, 0, 12, 4, 2, MAP_COPY},       {0, {'F', 'I'}, 11, 0, 14, 4, 2, MAP_COPY},
    {0, {'F', 'I'}, 12, 0, 16, 0, 4, MAP_HIGH_FIRST}, {0, {'F', 'I'}, 12, 0, 20, 2, 4, MAP_HIGH_FIRST},
    {0, {'F', 'I'}, 11, 0, 24, 2, 2, MAP_COPY},       {0, {'F', 'I'}, 11, 0, 26, 5, 2, MAP_COPY},
    {0, {'1', '2'}, 0, 0, 28, 5, 2, MAP_LOW_BYTE},    {0, {'1', '1'}, 0, 0, 30, 5, 2, MAP_LOW_BYTE},
    {0, {'6', '9'}, 0, 0, 32, 4, 2, MAP_LOW_BYTE},    {0, {'6', '9'}, 0, 0, 34, 5, 2, MAP_LOW_BYTE},
    {0, {'6', '9'}, 0, 0, 36, 2, 2, MAP_LOW_BYTE},    {0, {'6', '9'}, 0, 0, 38, 3, 2, MAP_LOW_BYTE},
    {0, {'5', '1'}, 0, 0, 40, 5, 2, MAP_COPY},        {0, {'5', '3'}, 0, 0, 42, 5, 2, MAP_COPY},
    {0, {'5', '1'}, 0, 0, 44, 4, 2, MAP_COPY},        {0, {'5', '3'}, 0, 0, 46, 4, 2, MAP_COPY},
    {0, {'5', '0'}, 0, 0, 48, 4, 2, MAP_COPY},        {0, {'5', '3'}, 0, 1, 50, 0, 2, MAP_COPY},
    {0, {'5', '3'}, 0, 1, 52, 1, 2, MAP_COPY},        {0, {'5', '3'}, 0, 1, 54, 2, 2, MAP_COPY},
    {0, {'5', '3'}, 0, 1, 56, 3, 2, MAP_COPY},        {0, {'5', '1'}, 0, 0, 58, 0, 4, MAP_HIGH_FIRST},
    {0, {'5', '1'}, 0, 0, 62, 2, 4, MAP_HIGH_FIRST},  {0, {'5', '3'}, 0, 0, 66, 2, 2, MAP_COPY},
    {0, {'5', '3'}, 0, 0, 68, 0, 2, MAP_COPY},        {0, {'5', '3'}, 0, 0, 70, 1, 2, MAP_COPY},
    {0, {'9', '3'}, 0, 0, 72, 0, 4, MAP_HIGH_FIRST},  {0, {'5', '3'}, 0, 0, 76, 3, 2, MAP_COPY},
    {0, {'5', '0'}, 0, 0, 78, 5, 2, MAP_COPY},        {0, {'5', '0'}, 0, 0, 80, 0, 2, MAP_COPY},
    {0, {'5', '0'}, 0, 0, 82, 1, 2, MAP_COPY},        {0, {'5', '0'}, 0, 0, 84, 2, 2, MAP_COPY},
    {0, {'5', '0'}, 0, 0, 86, 3, 2, MAP_COPY},        {0, {'9', '7'}, 0, 1, 88, 0, 2, MAP_COPY},
    {0, {'9', '7'}, 0, 1, 90, 1, 2, MAP_COPY},        {0, {'9', '7'}, 0, 1, 92, 2, 2, MAP_COPY},
    {0, {'9', '7'}, 0, 1, 94, 3, 2, MAP_COPY},
};

// 11 fields, 44 bytes
PREFERENCE_LOCATION_MAPRECORD EDTPianoBracePrefs_MAP_ARRAY[] = {
    {0, {'6', '5'}, 0, 0, 0, 2, 4, MAP_HIGH_FIRST},  {0, {'6', '0'}, 0, 0, 4, 2, 4, MAP_HIGH_FIRST},
    {0, {'6', '5'}, 0, 0, 8, 4, 4, MAP_HIGH_FIRST},  {0, {'6', '0'}, 0, 0, 12, 4, 4, MAP_HIGH_FIRST},
    {0, {'6', '1'}, 0, 0, 16, 0, 4, MAP_HIGH_FIRST}, {0, {'6', '1'}, 0, 0, 20, 2, 4, MAP_HIGH_FIRST},
    {0, {'6', '1'}, 0, 0, 24, 4, 4, MAP_HIGH_FIRST}, {0, {'6', '0'}, 0, 0, 28, 0, 4, MAP_HIGH_FIRST},
    {0, {'6', '4'}, 0, 0, 32, 2, 4, MAP_HIGH_FIRST}, {0, {'4', '5'}, 0, 0, 36, 2, 4, MAP_HIGH_FIRST},
    {0, {'4', '5'}, 0, 0, 40, 4, 4, MAP_HIGH_FIRST},
};

// 20 fields, 40 bytes
PREFERENCE_LOCATION_MAPRECORD EDTRepeatPrefs_MAP_ARRAY[] = {
    {0, {'7', '0'}, 0, 0, 0, 0, 2, MAP_COPY},  {0, {'7', '0'}, 0, 0, 2, 1, 2, MAP_COPY},
    {0, {'7', '0'}, 0, 0, 4, 2, 2, MAP_COPY},  {0, {'7', '0'}, 0, 0, 6, 3, 2, MAP_COPY},
    {0, {'7', '0'}, 0, 0, 8, 4, 2, MAP_COPY},  {0, {'7', '0'}, 0, 0, 10, 5, 2, MAP_COPY},
    {0, {'7', '1'}, 0, 0, 12, 0, 2, MAP_COPY}, {0, {'7', '1'}, 0, 0, 14, 1, 2, MAP_COPY},
    {0, {'7', '1'}, 0, 0, 16, 2, 2, MAP_COPY}, {0, {'7', '1'}, 0, 0, 18, 3, 2, MAP_COPY},
    {0, {'7', '1'}, 0, 0, 20, 4, 2, MAP_COPY}, {0, {'7', '1'}, 0, 0, 22, 5, 2, MAP_COPY},
    {0, {'0', '5'}, 0, 0, 24, 3, 2, MAP_COPY}, {0, {'7', '2'}, 0, 0, 26, 0, 2, MAP_COPY},
    {0, {'7', '6'}, 0, 0, 28, 2, 2, MAP_COPY}, {0, {'7', '2'}, 0, 0, 30, 1, 2, MAP_COPY},
    {0, {'7', '2'}, 0, 0, 32, 2, 2, MAP_COPY}, {0, {'7', '2'}, 0, 0, 34, 3, 2, MAP_COPY},
    {0, {'7', '2'}, 0, 0, 36, 4, 2, MAP_COPY}, {0, {'7', '2'}, 0, 0, 38, 5, 2, MAP_COPY},
};

// 49 fields, 104 bytes
PREFERENCE_LOCATION_MAPRECORD EDTMiscDocPrefs_MAP_ARRAY[] = {
    {0, {'3', '6'}, 0, 0, 0, 4, 2, MAP_COPY},        {0, {'0', '3'}, 0, 0, 2, 4, 2, MAP_COPY},
    {0, {'0', '3'}, 0, 0, 4, 5, 2, MAP_COPY},        {0, {'0', '9'}, 0, 0, 6, 5, 2, MAP_COPY},
    {0, {'3', '6'}, 0, 0, 8, 2, 2, MAP_COPY},        {0, {'3', '6'}, 0, 0, 10, 3, 2, MAP_COPY},
    {0, {'3', '6'}, 0, 0, 12, 1, 2, MAP_NOT},        {0, {'4', '1'}, 0, 0, 14, 0, 2, MAP_COPY},
    {0, {'4', '1'}, 0, 0, 16, 1, 2, MAP_COPY},       {0, {'2', '0'}, 0, 0, 18, 0, 2, MAP_COPY},
    {0, {'2', '7'}, 0, 0, 20, 1, 2, MAP_COPY},       {0, {'0', '1'}, 0, 0, 22, 0, 2, MAP_COPY},
    {0, {'1', '3'}, 0, 0, 24, 2, 2, MAP_COPY},       {0, {'1', '5'}, 0, 0, 26, 4, 2, MAP_COPY},
    {0, {'2', '7'}, 0, 0, 28, 0, 2, MAP_COPY},       {0, {'2', '7'}, 0, 0, 30, 4, 2, MAP_COPY},
    {0, {'4', '4'}, 0, 0, 32, 4, 2, MAP_COPY},       {0, {'2', '7'}, 0, 0, 34, 2, 2, MAP_COPY},
    {0, {'1', '2'}, 0, 0, 36, 2, 2, MAP_COPY},       {0, {'1', '2'}, 0, 0, 38, 3, 2, MAP_COPY},
    {0, {'1', '2'}, 0, 0, 40, 1, 2, MAP_COPY},       {0, {'4', '1'}, 0, 2, 42, 1, 2, MAP_COPY},
    {0, {'2', '3'}, 0, 0, 44, 1, 2, MAP_COPY},       {0, {'1', '9'}, 0, 0, 46, 2, 2, MAP_COPY},
    {0, {'1', '9'}, 0, 0, 48, 3, 2, MAP_COPY},       {0, {'3', '1'}, 0, 0, 50, 5, 2, MAP_COPY},
    {0, {'1', '9'}, 0, 0, 52, 4, 2, MAP_LOW_BYTE},   {0, {'1', '9'}, 0, 0, 54, 5, 2, MAP_LOW_BYTE},
    {0, {'4', '4'}, 0, 0, 56, 3, 2, MAP_COPY},       {0, {'0', '5'}, 0, 0, 58, 4, 2, MAP_COPY},
    {0, {'0', '5'}, 0, 0, 60, 5, 2, MAP_COPY},       {0, {'1', '3'}, 0, 0, 62, 0, 2, MAP_COPY},
    {0, {'4', '1'}, 0, 0, 64, 5, 2, MAP_COPY},       {0, {'1', '2'}, 0, 0, 66, 4, 2, MAP_COPY},
    {0, {'0', '1'}, 0, 0, 68, 1, 2, MAP_COPY},       {0, {'9', '3'}, 0, 0, 70, 4, 2, MAP_COPY},
    {0, {'7', '6'}, 0, 0, 72, 4, 2, MAP_COPY},       {0, {'9', '3'}, 0, 0, 74, 2, 2, MAP_COPY},
    {0, {'7', '6'}, 0, 0, 76, 3, 2, MAP_COPY},       {0, {'1', '7'}, 0, 0, 78, 5, 2, MAP_COPY},
    {0, {'2', '3'}, 0, 0, 80, 4, 2, MAP_COPY},       {0, {'1', '6'}, 0, 0, 82, 5, 2, MAP_COPY},
    {0, {'6', '2'}, 0, 0, 84, 0, 4, MAP_HIGH_FIRST}, {0, {'6', '2'}, 0, 0, 88, 2, 4, MAP_HIGH_FIRST},
    {0, {'4', '1'}, 0, 2, 92, 0, 2, MAP_COPY},       {0, {'4', '1'}, 0, 0, 94, 2, 2, MAP_COPY},
    {0, {'4', '1'}, 0, 1, 96, 3, 4, MAP_HIGH_FIRST}, {0, {'7', '6'}, 0, 0, 100, 5, 2, MAP_COPY},
    {0, {'F', 'I'}, 10, 0, 102, 2, 2, MAP_COPY},
};

// 23 fields, 54 bytes
PREFERENCE_LOCATION_MAPRECORD EDTSizePrefs_MAP_ARRAY[] = {
    {0, {'6', '7'}, 0, 0, 0, 2, 2, MAP_COPY},       {0, {'5', '8'}, 0, 0, 2, 4, 2, MAP_COPY},
    {0, {'6', '8'}, 0, 0, 4, 2, 4, MAP_HIGH_FIRST}, {0, {'6', '2'}, 0, 0, 8, 4, 4, MAP_HIGH_FIRST},
    {0, {'0', '3'}, 0, 0, 12, 3, 2, MAP_COPY},      {0, {'2', '3'}, 0, 0, 14, 0, 2, MAP_COPY},
    {0, {'1', '4'}, 0, 0, 16, 2, 2, MAP_COPY},      {0, {'6', '4'}, 0, 0, 18, 1, 2, MAP_COPY},
    {0, {'2', '7'}, 0, 0, 20, 3, 2, MAP_COPY},      {0, {'5', '8'}, 0, 0, 22, 5, 2, MAP_COPY},
    {0, {'5', '9'}, 0, 0, 24, 0, 2, MAP_COPY},      {0, {'5', '9'}, 0, 0, 26, 1, 2, MAP_COPY},
    {0, {'0', '1'}, 0, 0, 28, 2, 2, MAP_COPY},      {0, {'5', '9'}, 0, 0, 30, 2, 2, MAP_COPY},
    {0, {'0', '1'}, 0, 0, 32, 3, 2, MAP_COPY},      {0, {'9', '7'}, 0, 0, 34, 0, 4, MAP_HIGH_FIRST},
    {0, {'2', '0'}, 0, 0, 38, 4, 2, MAP_COPY},      {0, {'2', '0'}, 0, 0, 40, 5, 2, MAP_COPY},
    {0, {'0', '3'}, 0, 0, 42, 2, 2, MAP_COPY},      {0, {'2', '1'}, 0, 0, 44, 2, 2, MAP_COPY},
    {0, {'6', '4'}, 0, 0, 46, 5, 2, MAP_COPY},      {0, {'9', '7'}, 0, 0, 48, 2, 4, MAP_HIGH_FIRST},
    {0, {'6', '9'}, 0, 0, 52, 0, 2, MAP_COPY},
};

// 36 fields, 76 bytes
PREFERENCE_LOCATION_MAPRECORD EDTDistancePrefs_MAP_ARRAY[] = {
    {0, {'2', '1'}, 0, 0, 0, 3, 2, MAP_COPY},        {0, {'2', '1'}, 0, 0, 2, 5, 2, MAP_COPY},
    {0, {'5', '9'}, 0, 0, 4, 3, 2, MAP_COPY},        {0, {'5', '9'}, 0, 0, 6, 4, 2, MAP_COPY},
    {0, {'2', '2'}, 0, 0, 8, 1, 2, MAP_COPY},        {0, {'2', '2'}, 0, 0, 10, 2, 2, MAP_COPY},
    {0, {'2', '2'}, 0, 0, 12, 3, 2, MAP_COPY},       {0, {'6', '7'}, 0, 0, 14, 3, 2, MAP_COPY},
    {0, {'6', '7'}, 0, 0, 16, 4, 2, MAP_COPY},       {0, {'6', '8'}, 0, 0, 18, 4, 4, MAP_HIGH_FIRST},
    {0, {'2', '0'}, 0, 0, 22, 1, 2, MAP_COPY},       {0, {'2', '0'}, 0, 0, 24, 2, 2, MAP_COPY},
    {0, {'1', '3'}, 0, 0, 26, 3, 2, MAP_COPY},       {0, {'1', '9'}, 0, 0, 28, 0, 2, MAP_COPY},
    {0, {'1', '9'}, 0, 0, 30, 1, 2, MAP_COPY},       {0, {'6', '8'}, 0, 0, 32, 0, 2, MAP_COPY},
    {0, {'2', '1'}, 0, 0, 34, 1, 2, MAP_COPY},       {0, {'6', '8'}, 0, 0, 36, 1, 2, MAP_COPY},
    {0, {'2', '1'}, 0, 0, 38, 0, 2, MAP_COPY},       {0, {'2', '7'}, 0, 0, 40, 5, 2, MAP_COPY},
    {0, {'1', '8'}, 0, 0, 42, 0, 2, MAP_COPY},       {0, {'1', '8'}, 0, 0, 44, 2, 2, MAP_COPY},
    {0, {'1', '8'}, 0, 0, 46, 1, 2, MAP_COPY},       {0, {'2', '1'}, 0, 0, 48, 4, 2, MAP_COPY},
    {0, {'3', '9'}, 0, 0, 50, 0, 2, MAP_COPY},       {0, {'3', '9'}, 0, 0, 52, 1, 2, MAP_COPY},
    {0, {'6', '5'}, 0, 0, 54, 0, 4, MAP_HIGH_FIRST}, {0, {'6', '7'}, 0, 0, 58, 1, 2, MAP_COPY},
    {0, {'1', '8'}, 0, 0, 60, 5, 2, MAP_COPY},       {0, {'6', '7'}, 0, 0, 62, 0, 2, MAP_COPY},
    {0, {'1', '8'}, 0, 0, 64, 3, 2, MAP_COPY},       {0, {'1', '8'}, 0, 0, 66, 4, 2, MAP_COPY},
    {0, {'1', '4'}, 0, 0, 68, 4, 2, MAP_COPY},       {0, {'1', '4'}, 0, 0, 70, 5, 2, MAP_COPY},
    {0, {'0', '1'}, 0, 0, 74, 5, 2, MAP_COPY},       {0, {'7', '7'}, 0, 4, 72, 0, 2, MAP_COPY},
};

// One preference structure that is mapped field by field: the tag that names it and the table that
// says where its fields live. mapPrefStruct searches the rows, and the load and save then walk the
// table it finds.
struct PreferenceStructure {
    std::uint32_t tag;
    // True for 'pfPF' alone: key number 0 names its structure here, while key number 1 is answered
    // by the row with the same tag in preferenceArrays.
    bool keyZeroOnly;
    // Not const, because the load and save set the done flag in the table's own rows. One table
    // therefore serves one running load or save at a time.
    PREFERENCE_LOCATION_MAPRECORD* fields;
    std::int16_t fieldCount;
};

// std::size takes the count from the array itself, so rows can be added or removed without
// touching a number. It accepts only a real array; a pointer to a table does not compile here.
#define FX_PREF_STRUCTURE(tag, keyZeroOnly, table) \
    { tag, keyZeroOnly, table, std::int16_t(std::size(table)) }
// mapPrefStruct stops at the first row with a matching tag, so each tag may stand here once.
constexpr PreferenceStructure preferenceStructures[] = {
    FX_PREF_STRUCTURE(0x70665046, true, EDTPageFormatPrefsScore_MAP_ARRAY),
    FX_PREF_STRUCTURE(0x70664558, false, EDTExtractPrefs_MAP_ARRAY),
    FX_PREF_STRUCTURE(0x7066504C, false, EDTPlaybackPrefs_MAP_ARRAY),
    FX_PREF_STRUCTURE(0x70665353, false, EDTSmartShapePrefs_MAP_ARRAY),
    FX_PREF_STRUCTURE(0x70665042, false, EDTPianoBracePrefs_MAP_ARRAY),
    FX_PREF_STRUCTURE(0x70665250, false, EDTRepeatPrefs_MAP_ARRAY),
    FX_PREF_STRUCTURE(0x70664D53, false, EDTMiscDocPrefs_MAP_ARRAY),
    FX_PREF_STRUCTURE(0x70665349, false, EDTSizePrefs_MAP_ARRAY),
    FX_PREF_STRUCTURE(0x70664450, false, EDTDistancePrefs_MAP_ARRAY),
};
#undef FX_PREF_STRUCTURE

// A run of consecutive 'ot' records (item -2) copied end to end. Key numbers outside
// lowestKey..highestKey name no array; with keyPicksIncidence the key number less one is the
// first incidence, else the run starts at incidence 0.
struct PreferenceArray {
    // The tag the caller asks for. It is the preference record's own tag, not the one sent to the
    // host.
    std::uint32_t tag;
    std::uint32_t sourceTag;
    // How many 12-byte records make up the array. The caller's buffer needs 12 times this many
    // bytes.
    std::int16_t records;
    // Both key bounds are inclusive, and a single allowed key number is written as the same value
    // twice.
    std::int16_t lowestKey;
    std::int16_t highestKey;
    // When this is true, lowestKey has to be at least 1, since key number 0 would give incidence
    // -1.
    bool keyPicksIncidence;
};

// Together these bounds cover the whole 16-bit range, so the range test in mapPrefTag never turns
// a key number away. Rows that use them keep keyPicksIncidence false, so such keys all give the
// same records.
constexpr std::int16_t AnyKeyLow = INT16_MIN, AnyKeyHigh = INT16_MAX;
// With 'pfGb', key number 3 gives one record of 'ot98' at incidence 2, and key number 5 names
// nothing. With 'pfGG', any key number gives the 11 records of 'ot88' at incidences 0 to 10.
constexpr PreferenceArray preferenceArrays[] = {
    {0x70665046, 0x6F743737, 4, 1, 1, false},                    // 'pfPF' from 'ot77'
    {0x70664764, 0x6F743830, 1, AnyKeyLow, AnyKeyHigh, false},   // 'pfGd' from 'ot80'
    {0x70664747, 0x6F743838, 11, AnyKeyLow, AnyKeyHigh, false},  // 'pfGG' from 'ot88'
    {0x70664762, 0x6F743938, 1, 1, 4, true},                     // 'pfGb' from 'ot98'
    {0x70665443, 0x6F743836, 5, AnyKeyLow, AnyKeyHigh, false},   // 'pfTC' from 'ot86'
    {0x7066534E, 0x6F743430, 1, 1, 128, true},                   // 'pfSN' from 'ot40'
    {0x70665350, 0x6F743934, 3, AnyKeyLow, AnyKeyHigh, false},   // 'pfSP' from 'ot94'
    {0x7066536C, 0x6F743236, 1, 1, 15, true},                    // 'pfSl' from 'ot26'
    {0x70664D4D, 0x6F743235, 2, AnyKeyLow, AnyKeyHigh, false},   // 'pfMM' from 'ot25'
    {0x70664773, 0x6F743931, 1, 1, 1, false},                    // 'pfGs' from 'ot91'
    {0x70665458, 0x6F743738, 8, AnyKeyLow, AnyKeyHigh, false},   // 'pfTX' from 'ot78'
    {0x70665470, 0x6F743835, 4, AnyKeyLow, AnyKeyHigh, false},   // 'pfTp' from 'ot85'
    {0x70665473, 0x6F743930, 1, 1, 9, true},                     // 'pfTs' from 'ot90'
    {0x70665343, 0x6F743532, 2, AnyKeyLow, AnyKeyHigh, false},   // 'pfSC' from 'ot52'
    {0x70665449, 0x6F743834, 4, AnyKeyLow, AnyKeyHigh, false},   // 'pfTI' from 'ot84'
    {0x70664E44, 0x6F743034, 1, AnyKeyLow, AnyKeyHigh, false},   // 'pfND' from 'ot04'
    {0x70664E64, 0x6F743636, 1, AnyKeyLow, AnyKeyHigh, false},   // 'pfNd' from 'ot66'
    {0x70664744, 0x6F743739, 1, AnyKeyLow, AnyKeyHigh, false},   // 'pfGD' from 'ot79'
};

// Runs at compile time for the static_assert below and costs nothing when the program runs.
constexpr bool EveryTableTagIsPreference() {
    for (const PreferenceStructure& structure : preferenceStructures)
        if (!IsPreferenceTag(structure.tag)) return false;
    for (const PreferenceArray& array : preferenceArrays)
        if (!IsPreferenceTag(array.tag)) return false;
    return true;
}
// The load and save test the tag's first two characters before they look at either table, so a row
// with another prefix could be added but never reached. This stops the build instead.
static_assert(EveryTableTagIsPreference(), "a preference tag outside the 'pf' range would be skipped");

// Bytes in one 'ot' record. It is signed to match the 32-bit sizes that the load and save
// functions take.
constexpr std::int32_t WorkSize = 12;

// One 12-byte 'ot' record: six 16-bit words.
struct WorkRecord {
    // The host's bytes land here as they are, with no byte swapping. A field's wordIndex counts in
    // this array.
    std::int16_t words[WorkSize / 2];
};

// Builds the four-character tag with the first character in the highest byte. For '1', '4' that is
// 0x6F740000 + 0x3100 + 0x34 = 0x6F743134. The casts through uint8_t keep a character above 0x7F
// from being sign-extended into the upper bytes.
std::uint32_t SourceTag(const PREFERENCE_LOCATION_MAPRECORD& field) {
    return 0x6F740000u + (std::uint32_t(std::uint8_t(field.tagChars[0])) << 8) +
           std::uint8_t(field.tagChars[1]);
}

// Turns the table's shorthand into the item for the host's key: 0 becomes -2, and other values,
// such as 11 in the 'F', 'I' rows, pass unchanged. A table therefore cannot name item 0 itself.
std::int16_t SourceItem(const PREFERENCE_LOCATION_MAPRECORD& field) {
    return field.itemNo == 0 ? std::int16_t(-2) : field.itemNo;
}

// Tells whether two fields come from the same host record, so that one load or save can serve
// both. It compares itemNo as written in the table, so item -2 has to be written as 0 in every row
// for its rows to be grouped.
bool SameSource(const PREFERENCE_LOCATION_MAPRECORD& a, const PREFERENCE_LOCATION_MAPRECORD& b) {
    return a.tagChars[0] == b.tagChars[0] && a.tagChars[1] == b.tagChars[1] && a.itemNo == b.itemNo &&
           a.inci == b.inci;
}

// Lays out the 8-byte key for the host: item in bytes 0 and 1, incidence in bytes 2 and 3, and
// zeros in the other four. Taking the array by reference keeps sizeof key at 8; a pointer
// parameter would clear only the size of a pointer.
void WorkKey(std::uint8_t (&key)[8], std::int16_t item, std::int16_t incidence) {
    std::memset(key, 0, sizeof key);
    std::memcpy(key, &item, 2);
    std::memcpy(key + 2, &incidence, 2);
}

// Loads a source record into a cleared work record, so that a record the host lacks maps to
// zeros rather than to whatever was read before.
WorkRecord LoadSource(const PreferenceSources& sources, std::uint32_t tag, std::int16_t item,
                      std::int16_t incidence) {
    // The braces do the clearing that the mapping relies on; without them the words would be
    // indeterminate when the host writes nothing.
    WorkRecord work{};
    std::uint8_t key[8];
    WorkKey(key, item, incidence);
    // A fresh local for each load, since the load function gets its address and may change it.
    std::int32_t size = WorkSize;
    // The answer is not looked at: a record that could not be loaded is treated as one full of
    // zeros.
    sources.load(tag, key, &work, &size);
    return work;
}

// Writes one whole record under the same key layout that LoadSource uses. The record is not const
// because the save function takes a plain void pointer.
void SaveSource(const PreferenceSources& sources, std::uint32_t tag, std::int16_t item,
                std::int16_t incidence, WorkRecord& work) {
    std::uint8_t key[8];
    WorkKey(key, item, incidence);
    sources.save(tag, key, &work, WorkSize);
}

// A 4-byte field needs a second word inside the six of the record.
bool FitsRecord(const PREFERENCE_LOCATION_MAPRECORD& field) {
    // A 4-byte field at word 4 uses words 4 and 5 and passes, as 4 + 2 = 6. At word 5 it would
    // need 5 + 2 = 7 words and is turned down.
    const int words = field.fieldSize == 4 ? 2 : 1;
    return field.wordIndex >= 0 && field.wordIndex + words <= WorkSize / 2;
}

// Carries one field from its host record into the structure; StoreField is the way back.
void FillField(const PREFERENCE_LOCATION_MAPRECORD& field, const WorkRecord& work, std::uint8_t* buffer) {
    // A field that does not fit is left out, and its bytes in the buffer stay as the caller had
    // them.
    if (!FitsRecord(field)) return;
    const std::int16_t word = work.words[field.wordIndex];
    if (field.fieldSize == 4) {
        // Reading the next word stays inside the record because FitsRecord has already counted it.
        const std::int32_t value = makePrefsFourbyte(word, work.words[field.wordIndex + 1], field.conversion);
        // Copied as bytes because offsets need not be multiples of four:
        // EDTDistancePrefs_MAP_ARRAY has a 4-byte field at offset 18.
        std::memcpy(buffer + field.prefOffset, &value, 4);
        return;
    }
    std::int16_t value = word;
    // A zero word gives 1 and any other word gives 0. A record the host lacks therefore yields 1
    // in such a field, not 0.
    if (field.conversion == MAP_NOT) value = word == 0 ? 1 : 0;
    // Keeps the low eight bits as a number from 0 to 255, so the word 0xFFC8 gives 200. StoreField
    // turns 200 back into 0xFFC8.
    if (field.conversion == MAP_LOW_BYTE) value = std::int16_t(word & 0xFF);
    std::memcpy(buffer + field.prefOffset, &value, 2);
}

// Writes the field's value into its words; answers whether a word changed.
bool StoreField(const PREFERENCE_LOCATION_MAPRECORD& field, const std::uint8_t* buffer, WorkRecord& work) {
    // Answering false means that a field that does not fit never causes its record to be saved.
    if (!FitsRecord(field)) return false;
    std::int16_t first = work.words[field.wordIndex];
    // Both words start with their present values because makePrefsTwobytes writes nothing for a
    // conversion it does not handle; the words then stay as they are and count as unchanged.
    std::int16_t second = field.fieldSize == 4 ? work.words[field.wordIndex + 1] : 0;
    if (field.fieldSize == 4) {
        std::int32_t value;
        std::memcpy(&value, buffer + field.prefOffset, 4);
        makePrefsTwobytes(value, &first, &second, field.conversion);
    } else {
        std::int16_t value;
        std::memcpy(&value, buffer + field.prefOffset, 2);
        first = value;
        // Nonzero values collapse on the way back. A word of 5 loads as 0 and is stored as 1, so
        // the record then counts as changed even if the caller altered nothing.
        if (field.conversion == MAP_NOT) first = value == 0 ? 1 : 0;
        // Sign-extends the low byte into the word: 200 becomes -56, and 100 stays 100. The upper
        // byte of the caller's value is dropped.
        if (field.conversion == MAP_LOW_BYTE) first = std::int16_t(std::int8_t(value & 0xFF));
    }
    // The comparison has to come before the assignment below, which overwrites the old word.
    bool changed = first != work.words[field.wordIndex];
    work.words[field.wordIndex] = first;
    if (field.fieldSize == 4) {
        changed = changed || second != work.words[field.wordIndex + 1];
        work.words[field.wordIndex + 1] = second;
    }
    return changed;
}

// Adds up the field sizes; the 22 fields of EDTPageFormatPrefsScore_MAP_ARRAY give 2 * 4 + 20 * 2
// = 48. The sum serves as the buffer check, so a table's fields must cover the structure without
// gaps or overlaps. With a gap, the last offset would lie beyond the size that was checked. The
// order of the rows does not matter.
std::int32_t StructureSize(const PREFERENCE_LOCATION_MAPRECORD* fields, std::int16_t count) {
    std::int32_t size = 0;
    for (int i = 0; i < count; ++i) size += fields[i].fieldSize;
    return size;
}

// Reads the key number from the first two bytes of the caller's key, so a key needs at least those
// two. The copy makes no demand on the key's alignment.
std::int16_t KeyNumber(const void* key) {
    std::int16_t number;
    std::memcpy(&number, key, 2);
    return number;
}

std::int32_t LoadStructure(const PreferenceSources& sources, PREFERENCE_LOCATION_MAPRECORD* fields,
                           std::int16_t count, void* buffer, std::int32_t* size) {
    const std::int32_t structureSize = StructureSize(fields, count);
    // With no buffer this is a size query: the caller learns how many bytes to provide, and no
    // host record is read.
    if (!buffer || count == 0) {
        if (size) *size = structureSize;
        return 1;
    }
    // The whole structure is written, so a smaller buffer is refused untouched.
    if (!size || *size < structureSize) return 0;
    *size = structureSize;
    // A finished run leaves every flag at 1. Without this reset, the next load or save with the
    // same table would skip every field.
    for (int i = 0; i < count; ++i) fields[i].done = 0;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    for (int i = 0; i < count; ++i) {
        if (fields[i].done) continue;
        // Each distinct source record is loaded once, at the first field that needs it.
        const WorkRecord work =
            LoadSource(sources, SourceTag(fields[i]), SourceItem(fields[i]), fields[i].inci);
        // Serves the remaining fields of the same record, which need not be neighbours. In
        // EDTPageFormatPrefsScore_MAP_ARRAY the six '0', '2' fields are spread over three places
        // and share one load. Starting at i is enough, since the earlier rows are done.
        for (int j = i; j < count; ++j) {
            if (fields[j].done || !SameSource(fields[i], fields[j])) continue;
            FillField(fields[j], work, bytes);
            fields[j].done = 1;
        }
    }
    return 1;
}

std::int32_t SaveStructure(const PreferenceSources& sources, PREFERENCE_LOCATION_MAPRECORD* fields,
                           std::int16_t count, const void* buffer, std::int32_t size) {
    // Every field is read from the caller's buffer, so it must hold the whole structure.
    if (!buffer || size < 2 * count || size < StructureSize(fields, count)) return 0;
    // Clears the flags that an earlier load or save left in the shared table.
    for (int i = 0; i < count; ++i) fields[i].done = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    for (int i = 0; i < count; ++i) {
        if (fields[i].done) continue;
        const std::uint32_t tag = SourceTag(fields[i]);
        // The record is read first because a structure often owns only some of its words. The six
        // words of 'ot13', for instance, are divided among four tables here: page format,
        // playback, miscellaneous and distance. Saving without this load would zero the words that
        // belong to the others.
        WorkRecord work = LoadSource(sources, tag, SourceItem(fields[i]), fields[i].inci);
        bool changed = false;
        for (int j = i; j < count; ++j) {
            if (fields[j].done || !SameSource(fields[i], fields[j])) continue;
            // StoreField has to stand on the left of the ||. The other way round, the first
            // changed field would stop the later ones from being stored at all.
            changed = StoreField(fields[j], bytes, work) || changed;
            fields[j].done = 1;
        }
        // The record is written once, after all its fields are in place, and not at all if no word
        // differs from what the host holds.
        if (changed) SaveSource(sources, tag, SourceItem(fields[i]), fields[i].inci, work);
    }
    return 1;
}

}  // namespace

bool mapPrefStruct(fxulong tag, std::int16_t keyNumber, PREFERENCE_LOCATION_MAPRECORD** table,
                   std::int16_t* fieldCount) {
    for (const PreferenceStructure& structure : preferenceStructures) {
        if (structure.tag != tag) continue;
        // The search ends here without an answer, and the caller goes on to the arrays, where
        // 'pfPF' with key number 1 is found. The outputs are not touched, so a caller must rely on
        // the returned false and not on them.
        if (structure.keyZeroOnly && keyNumber != 0) return false;
        *table = structure.fields;
        *fieldCount = structure.fieldCount;
        return true;
    }
    *table = nullptr;
    *fieldCount = 0;
    return false;
}

void mapPrefTag(fxulong tag, std::int16_t keyNumber, fxulong* sourceTag, std::int16_t* records,
                std::int16_t* firstIncidence) {
    *records = 0;
    *firstIncidence = 0;
    *sourceTag = 0;
    for (const PreferenceArray& array : preferenceArrays) {
        // A key number outside the range leaves the three zeros set above, and a source tag of 0
        // is how callers recognise that no array was named.
        if (array.tag != tag || keyNumber < array.lowestKey || keyNumber > array.highestKey) continue;
        *sourceTag = array.sourceTag;
        *records = array.records;
        *firstIncidence = array.keyPicksIncidence ? std::int16_t(keyNumber - 1) : std::int16_t(0);
        return;
    }
}

std::int32_t makePrefsFourbyte(std::int16_t first, std::int16_t second, MAP_ARRAY_CONVERSION conversion) {
    switch (conversion) {
        case MAP_HIGH_FIRST:
            // The casts to unsigned 16 bits keep a negative word from spilling into the other
            // half: 1 and -1 give 0x0001FFFF, which is 131071. Without the cast on the second word
            // the result would be -1. Shifting as unsigned also avoids shifting a negative number.
            return std::int32_t((std::uint32_t(std::uint16_t(first)) << 16) | std::uint16_t(second));
        case MAP_LOW_FIRST:
            return std::int32_t((std::uint32_t(std::uint16_t(second)) << 16) | std::uint16_t(first));
        default:
            return 0;
    }
}

void makePrefsTwobytes(std::int32_t value, std::int16_t* first, std::int16_t* second,
                       MAP_ARRAY_CONVERSION conversion) {
    // Undoes the joining above: 131071 splits into high 1 and low -1.
    const auto high = std::int16_t(value >> 16), low = std::int16_t(std::uint16_t(value));
    switch (conversion) {
        case MAP_HIGH_FIRST:
            *first = high;
            *second = low;
            break;
        case MAP_LOW_FIRST:
            *first = low;
            *second = high;
            break;
        default:
            break;
    }
}

std::optional<std::int32_t> LoadPreferenceRecord(std::uint32_t tag, const void* key, void* buffer,
                                                 std::int32_t* size, const PreferenceSources& sources) {
    // An empty answer tells the caller that this is no preference record, while 0 means that it is
    // one but the request was refused. A null key counts as the first case, as there is no key
    // number to read.
    if (!key || !IsPreferenceTag(tag)) return std::nullopt;
    const std::int16_t keyNumber = KeyNumber(key);
    PREFERENCE_LOCATION_MAPRECORD* fields = nullptr;
    std::int16_t count = 0;
    // Structures are tried before arrays. For 'pfPF' this means key number 0 gives the 48-byte
    // structure, 1 gives four whole records, and any other key number gives an empty answer.
    if (mapPrefStruct(tag, keyNumber, &fields, &count))
        return LoadStructure(sources, fields, count, buffer, size);
    fxulong sourceTag;
    std::int16_t records, first;
    mapPrefTag(tag, keyNumber, &sourceTag, &records, &first);
    if (sourceTag == 0) return std::nullopt;
    // For 'pfGG' this is 12 * 11 = 132 bytes.
    const std::int32_t bytes = WorkSize * records;
    if (!buffer) {
        if (size) *size = bytes;
        return 1;
    }
    // Checked before any host record is read, so a refused call leaves both the buffer and the
    // size as they were.
    if (!size || *size < bytes) return 0;
    for (int i = 0; i < records; ++i) {
        // Record i of the array comes from incidence first + i and goes to byte 12 * i. One that
        // the host lacks fills its 12 bytes with zeros, so the records after it keep their places.
        const WorkRecord work = LoadSource(sources, sourceTag, -2, std::int16_t(first + i));
        std::memcpy(static_cast<std::uint8_t*>(buffer) + WorkSize * i, &work, WorkSize);
    }
    *size = bytes;
    return 1;
}

std::optional<std::int32_t> SavePreferenceRecord(std::uint32_t tag, const void* key, const void* buffer,
                                                 std::int32_t size, const PreferenceSources& sources) {
    if (!key || !IsPreferenceTag(tag)) return std::nullopt;
    const std::int16_t keyNumber = KeyNumber(key);
    PREFERENCE_LOCATION_MAPRECORD* fields = nullptr;
    std::int16_t count = 0;
    // Uses the same order of tables as the load, so a tag and key reach the same host records in
    // both directions.
    if (mapPrefStruct(tag, keyNumber, &fields, &count))
        return SaveStructure(sources, fields, count, buffer, size);
    fxulong sourceTag;
    std::int16_t records, first;
    mapPrefTag(tag, keyNumber, &sourceTag, &records, &first);
    if (sourceTag == 0) return std::nullopt;
    // Unlike the load, a null buffer is refused here, as a save has no size query. A larger buffer
    // is accepted and its extra bytes are ignored.
    if (!buffer || size < WorkSize * records) return 0;
    for (int i = 0; i < records; ++i) {
        WorkRecord work;
        // The copy gives the save function a record it may write to, while the caller's buffer
        // stays const.
        std::memcpy(&work, static_cast<const std::uint8_t*>(buffer) + WorkSize * i, WorkSize);
        // Whole records are written without loading or comparing them first, unlike in
        // SaveStructure, because the caller's buffer supplies all six words of each.
        SaveSource(sources, sourceTag, -2, std::int16_t(first + i), work);
    }
    return 1;
}
