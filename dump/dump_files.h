// Dump files: the used part of an ALGODATA ring written to one new file.
#pragma once

struct kvllite_if4_handle;

// Each writes its ring (KVL main, KVL dc, AITM main, AITM dc), then sets
// configuration word 29 (KVL rings) or 30 (AITM rings) and advances the
// ring's file serial.
void kvllite_if4_dump_dbg_buff(kvllite_if4_handle* handle);
void kvllite_if4_dump_dbg_buff_dc(kvllite_if4_handle* handle);
void kvllite_if4_dump_dbg_buff_aitm(kvllite_if4_handle* handle);
void kvllite_if4_dump_dbg_buff_aitm_dc(kvllite_if4_handle* handle);
