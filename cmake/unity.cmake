# Files compiled on their own even when the build batches a target's sources (TARRO_UNITY): a name in their
# unnamed namespace, or a file-level `using`, collides with another file of the batch. Mend a file by giving
# its helpers names of their own (or sharing one definition through a header), then take it off the list.
set(TARRO_UNITY_SEPARATE
  extensions/gamecenter/native/event_conversion.cpp
  extensions/gamecenter/native/extension.cpp
  game/lib/tween/plugins_compiled.cpp
  media/codecs/png_decoder.cpp
  media/sound/natives/sound_natives.cpp
  natives/display/classes/loader_natives.cpp
  natives/display/classes/stage_natives.cpp
  natives/display/display_geometry.cpp
  natives/display/display_settings.cpp
  natives/display/mouse_class_impl.cpp
  net/security/access_checks.cpp
  net/security/security_domain.cpp
  platform/host/ui/device_profile.cpp
  platform/ios/app/standalone_view.cpp
  player/core/avm/player_toplevel.cpp
  player/core/avm/player_uncaught.cpp
  player/core/player/clip_property_values.cpp
  player/movie/draw/drawing_render.cpp
  player/movie/stream/load_state.cpp
  player/movie/timeline/timeline_sounds.cpp
  render/soft/bitmap_noise.cpp
  render/soft/bitmap_pixels.cpp
  render/soft/render_3d.cpp
  render/soft/render_target.cpp
  scripts/core/bytearray_natives.cpp
  scripts/core/date_prototype.cpp
  scripts/core/string_prototype.cpp
  scripts/core/xmllist_compiled.cpp
  scripts/platform/display/loader_compiled.cpp
  scripts/platform/display/stage_compiled.cpp
  scripts/platform/net/url_request_defaults_compiled.cpp
  scripts/platform/text/engine/text_block_compiled.cpp
  scripts/platform/text/style_sheet_compiled.cpp
  tests/legacy/property_access_test.cpp
  tests/legacy/slot_store_test.cpp
  tests/legacy/value_conversions_test.cpp
  tests/media/codecs/jpeg_decoder_test.cpp
  tests/media/codecs/mp3_stream_decoder_test.cpp
  tests/media/sound/sound_decompressors_test.cpp
  tests/net/p2p/rtmfp/instance_test.cpp
  tests/platform/ios/app/url_stream_load_test.cpp
  tests/platform/ios/player/ct_player_test.cpp
  tests/platform/services/extensions/vre_acquire_test.cpp
  tests/platform/services/extensions/vre_values_test.cpp
  tests/player/core/placed_bitmap_draw_test.cpp
  tests/player/core/player/pointer_input_test.cpp
  tests/player/core/player/timeline_legacy_objects_test.cpp
  tests/player/core/player_projection_test.cpp
  tests/player/movie/matrix3d_test.cpp
  tests/player/movie/path_data_test.cpp
  tests/player/movie/stream_reader_test.cpp
  tests/player/movie/swf_records_test.cpp
  tests/render/soft/bitmap_core_test.cpp
  tests/render/soft/bitmap_display_test.cpp
  tests/render/soft/bitmap_draw_test.cpp
  tests/render/soft/bitmap_hit_test.cpp
  tests/render/soft/bitmap_pixels_test.cpp
  tests/render/soft/canvas_pixels_test.cpp
  tests/render/soft/colour_transform_table_test.cpp
  tests/render/soft/edge_builder_test.cpp
  tests/render/soft/filter_bands_test.cpp
  tests/render/soft/filter_displacement_test.cpp
  tests/render/soft/raster_paint_test.cpp
  tests/render/soft/render_3d_test.cpp
  tests/render/soft/shader_interpreter_test.cpp
  tests/render/soft/stage_movie_test.cpp
  tests/render/soft/stroke_builder_test.cpp
  tests/render/soft/window_test.cpp
  tests/render/soft/window_update_test.cpp
  tests/scripts/core/json_test.cpp
  tests/storage/shared_object_remote_test.cpp
  tests/text/classic/natives/text_field_test.cpp
  tests/vm/core/collected_list_test.cpp
  tests/vm/core/debugger_test.cpp
  tests/vm/core/exceptions_test.cpp
  tests/vm/core/guarded_list_test.cpp
  tests/vm/core/platform_services_test.cpp
  tests/vm/exec/execution_manager_test.cpp
  tests/vm/exec/shared_bodies_test.cpp
  tests/vm/exec/thunks_test.cpp
  tests/vm/exec/verifier_test.cpp
  tests/vm/gc/containers_test.cpp
  tests/vm/gc/rc_test.cpp
  text/engine/fontengine/truetype/tt_scale.cpp
  vm/core/binding_calls.cpp
  vm/core/class_alias.cpp
  vm/core/traits.cpp
  vm/core/vtable.cpp
  vm/exec/abc_parser.cpp
  vm/exec/interpreter.cpp
  vm/exec/interpreter_support.cpp
  vm/lib/object_natives.cpp
  vm/lib/type_description_xml.cpp
  vm/lib/xml_object.cpp
)

# Marks the listed files in every target below `dir`.
function(tarro_unity_separate_in dir)
  tarro_targets_in(${dir} targets)
  foreach(t IN LISTS targets)
    get_target_property(base ${t} SOURCE_DIR)
    get_target_property(sources ${t} SOURCES)
    foreach(s IN LISTS sources)
      get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${base})
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${abs})
      if(rel IN_LIST TARRO_UNITY_SEPARATE)
        set_source_files_properties(${s} TARGET_DIRECTORY ${t} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()
