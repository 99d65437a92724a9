#!/usr/bin/env python3
"""Regenerates module_doubles.cpp: one recording double per module entry point
that the core archive calls, with the signature the module headers declare.

Usage (after a default build):
  nm -C -u BUILD/libkvllite_core_static.a | sed 's/^ *U //' | sort -u > /tmp/core_undef.txt
  nm -C --defined-only BUILD/CMakeFiles/kvllite_modules_obj.dir/*/*.o | awk '$2=="T"{$1="";$2="";print}' \
      | sed 's/^ *//' | sort -u > /tmp/mod_defs.txt
  comm -12 /tmp/core_undef.txt /tmp/mod_defs.txt > /tmp/sigs.txt
  python3 gen_module_doubles.py /tmp/sigs.txt > module_doubles.body
The body replaces everything after the includes of module_doubles.cpp.
"""
import re
import sys

# Input slot counts of the blocks handed over as pointer arrays.
COUNTS = {
    'kvllite_if4_aiseg_calc': 1, 'kvllite_if4_stat_isp8s_init': 4, 'kvllite_if4_stat_isp8s_calc': 4,
    'kvllite_if4_stat_isp9_init': 5, 'kvllite_if4_stat_isp9_calc': 5, 'kvllite_if4_crop_init': 1,
    'kvllite_if4_crop_calc': 1, 'kvllite_if4_ae_init': 1, 'kvllite_if4_ae_calc': 1, 'kvllite_if4_pipe_init': 3,
    'kvllite_if4_pipe_calc': 3, 'kvllite_init_metering': 4, 'kvllite_calc_metering': 4, 'kvllite_if4_fd_init': 9,
    'kvllite_if4_fd_calc': 9, 'kvllite_if4_lut_init': 2, 'kvllite_if4_lut_calc': 2, 'kvllite_if4_dbkey_init': 1,
    'kvllite_if4_dbkey_calc': 1, 'kvllite_if4_dwg_calc': 1, 'kvllite_if4_rac_calc': 2, 'kvllite_if4_csce10_calc': 1,
    'kvllite_if4_csmcpre_calc': 1, 'kvllite_if4_cskvlpre_calc': 3, 'kvllite_if4_exif_calc': 14,
    'kvllite_if4_smpre_calc': 1, 'adaptor_tcy_init': 2, 'adaptor_tcy_calc': 2, 'kvllite_calc_fwcsce10': 5,
}

# Entry points that take a second record of their own right after the state
# (the KVL fill's precheck): the input block and the flow move one place on.
SECOND_STATE = {'kvllite_if4_kvl_calc'}


def double(sig):
    m = re.match(r'(\w+)\((.*)\)$', sig)
    name, params = m.group(1), m.group(2)
    ps = [p.strip() for p in params.split(',')]
    n = len(ps)
    args = ', '.join('%s a%d' % (p, i) for i, p in enumerate(ps))
    shift = 1 if name in SECOND_STATE else 0
    ia = 2 + shift
    in_t = ps[ia] if n > ia else ''
    if name in COUNTS:
        slots = 'kvltrace::slots(reinterpret_cast<const void* const*>(a%d), %d)' % (ia, COUNTS[name])
    elif n > ia and in_t.startswith('kvllite_') and 'const*' in in_t and 'void' not in in_t:
        base = in_t.replace(' const*', '').strip()
        slots = 'kvltrace::slots(reinterpret_cast<const void* const*>(a%d), sizeof(%s) / sizeof(void*))' % (ia, base)
    else:
        slots = '0u'
    flow = 'a%d' % (4 + shift) if n >= 5 + shift else 'nullptr'
    state = 'a1' if n >= 2 else 'nullptr'
    state2 = ', static_cast<const void*>(a2)' if shift else ''
    unused = ' '.join('(void)a%d;' % i for i in range(n))
    return 'void %s(%s) {\n  %s kvltrace::record("%s", a0, static_cast<const void*>(%s), %s, %s%s);\n}\n' % (
        name, args, unused, name, state, slots, flow, state2)


def main():
    sigs = [l.strip() for l in open(sys.argv[1]) if l.strip()]
    sys.stdout.write('\n'.join(double(s) for s in sigs))


if __name__ == '__main__':
    main()
