// The extraction patterns of the station services, each compiled once on first use.
#pragma once

#include "services/PcreRegex.h"

// Every match: group 1 the channel title, group 2 the channel id.
const TPcreRegex& ChannelListPattern();
// First match: group 1 the HLS playlist address.
const TPcreRegex& StreamPattern();
// First match: group 1 the programme name.
const TPcreRegex& ProgramPattern();
// Every match: group 1 one station's entry of the song-title page.
const TPcreRegex& SongTitlePattern();
// Removed from a song entry, in this order: markup tags that lie on one line, then a clock
// time with the white space on both sides of it.
const TPcreRegex& MarkupTagPattern();
const TPcreRegex& ClockTimePattern();
